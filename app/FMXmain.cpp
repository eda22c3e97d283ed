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
#include <QMessageBox>

namespace {

void showException(const QString& message) {
    QMessageBox::critical(nullptr, QStringLiteral("Certivane"), message);
}

int FMXmain() {
    // The program takes no command-line arguments; the toolkit still wants a
    // program name.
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
    "Open the Certivane window: generate a fresh RSA key with a self-signed X.509 v3\n"
    "certificate, or open a PEM certificate to see its fields and check its\n"
    "signature against the root store RootCA in the current directory.\n"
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

// The window itself takes no arguments. The two options answer without
// opening it, for the manual page and for scripts that ask what is installed.
int main(int argc, char* argv[]) {
    if (argc == 1)
        return FMXmain();
    const std::string_view option = argv[1];
    const bool known = option == "--version" || option == "--help";
    if (known && argc == 2)
        return option == "--help" ? printText(usage)
                                  : printText(std::string("certivane ") + kCertivaneVersion + "\n");
    std::fprintf(stderr, "certivane: unexpected argument '%s'\nTry 'certivane --help'.\n",
                 known ? argv[2] : argv[1]);
    return 2;
}
