/*
 * Puts the run into the notification area. The constructor builds the icon and its menu from the
 * configuration, and the user's clicks leave as launchClient or launchMessages, so the work behind
 * them lies with whoever is connected. The icon stays invisible until showMessage. messagesAction
 * exists in single mode alone and is null otherwise.
 */
#include "systemtray.h"

#include "boundedimage.h"
#include "parameters/config.h"
#include "run/runcodes.h"

#include <QAction>
#include <QCoreApplication>
#include <QPixmap>

namespace Vellora {

namespace {

const char kCompiledInPicture[] = ":/images/vellora.png";

bool isSingleMode()
{
    return Config::Instance()->isSingleMode();
}

// The main icon, else in single mode the product's downloaded icon. A file
// that gives no picture (missing, empty, no image) would leave an invisible
// icon to wait in: the compiled-in picture stands in.
QPixmap trayPicture()
{
    const Config* config = Config::Instance();
    QPixmap picture;
    if (!config->mainIcon().isEmpty())
        picture = boundedPixmapFromFile(config->mainIcon());
    else if (isSingleMode())
        picture = boundedProductIcon(config->product());
    // The picture is also null when manager mode has no main icon.
    return picture.isNull() ? QPixmap(QString::fromLatin1(kCompiledInPicture)) : picture;
}

// Looks text up in the "QObject" translation context, not in that of this class, so the
// translations have to be filed there.
QString menuText(const char* text)
{
    return QCoreApplication::translate("QObject", text);
}

}  // namespace

SystemTray::SystemTray(QObject* parent) : QObject(parent)
{
    const Config* config = Config::Instance();
    // The icon does not take ownership of the menu; both are members of this object.
    trayIcon.setContextMenu(&trayMenu);
    connect(&trayIcon, &QSystemTrayIcon::activated, this, &SystemTray::onActivatedactivated);
    if (isSingleMode())
        trayIcon.setToolTip(QStringLiteral("%1 %2").arg(config->product().getName(), config->getVersion()));
    trayIcon.setIcon(QIcon(trayPicture()));

    launchAction = trayMenu.addAction(menuText("Launch Update Client"));
    connect(&trayIcon, &QSystemTrayIcon::messageClicked, this, &SystemTray::launchClient);
    connect(launchAction, &QAction::triggered, this, &SystemTray::launchClient);
    if (isSingleMode()) {
        messagesAction = trayMenu.addAction(menuText("Read Messages"));
        connect(messagesAction, &QAction::triggered, this, &SystemTray::launchMessages);
    }
    trayMenu.addSeparator();
    const QAction* closeAction = trayMenu.addAction(menuText("Close"));
    // quit is exit(0), so this entry ends the event loop with code 0.
    connect(closeAction, &QAction::triggered, QCoreApplication::instance(), &QCoreApplication::quit);
}

SystemTray::~SystemTray() = default;

void SystemTray::showMessage(const QString& text)
{
    const QString title = isSingleMode() ? Config::Instance()->product().getName() : tr("Software Update Manager");
    // Comes first because Qt shows no balloon for an invisible icon.
    trayIcon.setVisible(true);
    trayIcon.showMessage(title, text, QSystemTrayIcon::Information, 10000);
}

void SystemTray::actionsBasedOnReturn(int code)
{
    // kUpdatesAndMessages counts for both entries; a code that is none of the three disables both.
    const bool updates = code == CheckResult::kUpdates || code == CheckResult::kUpdatesAndMessages;
    const bool messages = code == CheckResult::kMessages || code == CheckResult::kUpdatesAndMessages;
    launchAction->setEnabled(updates);
    if (messagesAction)
        messagesAction->setEnabled(messages);
}

void SystemTray::hide()
{
    trayIcon.setVisible(false);
}

void SystemTray::onActivatedactivated(QSystemTrayIcon::ActivationReason aReason)
{
    // The context menu opens by itself; a single click does nothing.
    if (aReason == QSystemTrayIcon::DoubleClick)
        emit launchClient();
}

}  // namespace Vellora
