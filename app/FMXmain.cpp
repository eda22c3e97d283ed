// Program entry: one window, run until it closes.
#include "Main.h"

#include "certivane_version.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTimer>

namespace {

void showException(const QString& message) {
    QMessageBox::critical(nullptr, QStringLiteral("Certivane"), message);
}

int FMXmain(const char* file) {
    // The toolkit gets no arguments of ours; it still wants a program name.
    static int argc = 1;
    static char programName[] = "certivane";
    static char* argv[] = {programName, nullptr};
    QApplication application(argc, argv);
    // Lets the desktop match the window to certivane.desktop and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("certivane"));

    try {
        auto window = std::make_unique<TMainWindow>();
        MainWindow = window.get();
        window->show();
        // A file named on the command line (a file manager's "Open with"),
        // opened once the window is up, as if chosen with the button.
        if (file != nullptr) {
            const QString path = QFile::decodeName(file);
            QTimer::singleShot(0, window.get(),
                               [w = window.get(), path] { w->openFromCommandLine(path); });
        }
        QApplication::exec();
        MainWindow = nullptr;
        window.reset();
        // A job still drawing its key when the window closed has written
        // nothing; the program does not wait minutes for it. It ends here,
        // before the toolkit is torn down under that thread.
        if (!letGeneratorJobsStop(1500))
            std::_Exit(0);
    } catch (const std::exception& error) {
        MainWindow = nullptr;
        showException(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        MainWindow = nullptr;
        showException(QString());
    }
    return 0;
}

constexpr std::string_view usage =
    "Usage: certivane [OPTION]\n"
    "  or:  certivane FILE\n"
    "Open the Certivane window: generate a fresh RSA key with a self-signed X.509 v3\n"
    "certificate, or open a certificate to see its fields and details, check its\n"
    "signature against the root store RootCA in the current directory and whether\n"
    "TLS clients will accept it. FILE (a PEM or DER certificate, a PEM bundle or a\n"
    "PKCS#10 request) is opened in the viewer at once.\n"
    "\n"
    "      --help     display this help and exit\n"
    "      --version  output version information and exit\n";

// A text for the caller on standard output; a full disk or a closed pipe is
// a failure, not a silent success.
int printText(std::string_view text) {
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    return written && std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace

// The window takes one file to open. The two options answer without opening
// it, for the manual page and for scripts that ask what is installed.
int main(int argc, char* argv[]) {
    if (argc == 1)
        return FMXmain(nullptr);
    const std::string_view option = argv[1];
    const bool file = !option.empty() && option[0] != '-';
    if (file && argc == 2)
        return FMXmain(argv[1]);
    const bool known = option == "--version" || option == "--help";
    if (known && argc == 2)
        return option == "--help" ? printText(usage)
                                  : printText(std::string("certivane ") + kCertivaneVersion + "\n");
    std::fprintf(stderr, "certivane: unexpected argument '%s'\nTry 'certivane --help'.\n",
                 known || file ? argv[2] : argv[1]);
    return 2;
}
