// Where the window was and how its panels were divided, kept between runs in
// the user's configuration folder (certivane/window.conf). A window must
// never open where it cannot be reached: a saved place from a larger or a
// disconnected screen is pulled onto the screen the window is on now.
#include <algorithm>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QShowEvent>
#include <QWindow>

#include "Main.h"

namespace {

QSettings windowSettings() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("certivane"),
                     QStringLiteral("window"));
}

const QString geometryKey = QStringLiteral("geometry");
const QString parserSplitterKey = QStringLiteral("parserSplitter");

} // namespace

void TMainWindow::saveWindowState() const {
    QSettings settings = windowSettings();
    settings.setValue(geometryKey, saveGeometry());
    settings.setValue(parserSplitterKey, parserSplitter->saveState());
}

void TMainWindow::restoreWindowState() {
    const QSettings settings = windowSettings();
    const QByteArray geometry = settings.value(geometryKey).toByteArray();
    if (!geometry.isEmpty()) {
        // On a window of the platform, whose frame Qt then knows: the place
        // is the frame's, as it was saved.
        create();
        restoreGeometry(geometry);
    }
    const QByteArray splitter = settings.value(parserSplitterKey).toByteArray();
    if (splitter.isEmpty() || !parserSplitter->restoreState(splitter)) {
        // The fields at the width they need, the rest shared between the
        // trust path and the details, which gain most from it.
        const int fields = parserFields->sizeHint().width();
        const int rest = std::max(0, width() - fields);
        parserSplitter->setSizes({fields, rest * 9 / 20, rest - rest * 9 / 20});
    }
}

void TMainWindow::keepOnScreen() {
    const QScreen* screen = QGuiApplication::screenAt(frameGeometry().center());
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QRect available = screen->availableGeometry();
    const QMargins frame = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
    const QSize room = available.size().shrunkBy(frame);
    // Never below the size the layouts need: a screen smaller than that
    // shows the window's top left corner, where it starts.
    resize(size().boundedTo(room).expandedTo(minimumSizeHint()));
    const QSize outer = size().grownBy(frame);
    const int x = std::clamp(pos().x(), available.left(),
                             std::max(available.left(), available.right() + 1 - outer.width()));
    const int y = std::clamp(pos().y(), available.top(),
                             std::max(available.top(), available.bottom() + 1 - outer.height()));
    move(x, y);
}

void TMainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The frame's size is known only once the window is on the screen.
    if (!placed_ && !event->spontaneous()) {
        placed_ = true;
        keepOnScreen();
    }
}

void TMainWindow::closeEvent(QCloseEvent* event) {
    saveWindowState();
    QMainWindow::closeEvent(event);
}
