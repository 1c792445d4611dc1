/*
 * Shows messages one at a time in a dialog and ends the program with a run code that tells how it
 * went. The service's done signal leads to serviceDone, which fills messageList; showMessage then
 * shows the entry at currentIndex. Left, right and read change the index or the list and call
 * showMessage again, from the buttons or from links such as #onRead inside a message. An index of
 * -1 means that no message is current, and showMessage then starts at the first.
 */
#include "usermessages.h"

#include "ui_usermessages.h"

#include "boundedimage.h"
#include "browserlink.h"
#include "parameters/config.h"
#include "messagelist.h"
#include "run/runcodes.h"
#include "store/settings.h"
#include "service/vellora_service.h"

#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

using Vellora::Config;

namespace {

constexpr int kIconHeight = 64;

QString productName()
{
    return Config::Instance()->product().getName();
}

void recordRead(const Vellora::Message& message)
{
    Vellora::Settings().setMessage(message, true, true);
}

}  // namespace

UserMessages::UserMessages(QWidget* parent) : QDialog(parent, Qt::WindowCloseButtonHint), ui(new Ui_UserMessages)
{
    ui->setupUi(this);
    // Links reach openLink only: the view never follows one itself.
    connect(ui->textBrowser, &QTextBrowser::anchorClicked, this, &UserMessages::openLink);
    connect(ui->toolLeft, &QAbstractButton::clicked, this, &UserMessages::onLeft);
    connect(ui->toolRight, &QAbstractButton::clicked, this, &UserMessages::onRight);
    connect(ui->pshRead, &QAbstractButton::clicked, this, &UserMessages::onRead);
    // Escape and the title bar's close button reject the dialog, so they end the run with the same
    // code as pshClose.
    connect(this, &QDialog::rejected, this, &UserMessages::onClose);
    connect(ui->pshClose, &QAbstractButton::clicked, this, &UserMessages::onClose);
    ui->progressBar->hide();
    hide();
}

UserMessages::~UserMessages()
{
    // Frees only the struct of pointers; the widgets are children of the dialog and go with it.
    delete ui;
}

void UserMessages::init(Vellora::Service* service)
{
    // Borrowed: the destructor does not delete it. Call init once for a service, as a second
    // connection would run serviceDone twice for each signal.
    this->service = service;
    connect(service, &Vellora::Service::done, this, &UserMessages::serviceDone);
}

void UserMessages::serviceDone()
{
    currentIndex = -1;
    messageList.clear();
    resetTexts();
    showWindowIcon();

    messageList = messagesToShow(Config::Instance()->messages(),
                                 [](const QString& code) { return Vellora::Settings().messageShownAndLoaded(code); });
    if (messageList.isEmpty()) {
        // exit only asks the event loop to stop and then comes back, so the return is needed to
        // keep the window from showing.
        QCoreApplication::exit(Vellora::RunCode::kNothingAvailable);
        return;
    }
    setWindowTitle(productName() + (messageList.size() == 1 ? tr(" - Message") : tr(" - Messages")));
    layout()->setSizeConstraint(QLayout::SetMinimumSize);
    showMessage();
    // Clears the minimized bit and keeps the others, so a maximized window stays maximized.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    raise();
    activateWindow();
}

void UserMessages::resetTexts()
{
    setWindowTitle(QString());
    ui->toolLeft->setText(QString());
    ui->label->setText(QString());
    ui->toolRight->setText(QString());
    // showMessage changes this text when a single message is left, so a new list has to set it
    // back.
    ui->pshRead->setText(tr("Mark as read"));
    ui->progressBar->setFormat(QString());
    ui->pshClose->setText(tr("Not Now"));
}

// The product's icon first, else the main icon.
void UserMessages::showWindowIcon()
{
    const Config* config = Config::Instance();
    QPixmap icon;
    // The choice depends on whether the product names an icon URL, not on whether the image loads.
    // A null icon leaves the window's icon as it was.
    if (!config->product().getIconUrl().isEmpty())
        icon = Vellora::boundedProductIcon(config->product());
    else if (!config->mainIcon().isEmpty())
        icon = Vellora::boundedPixmapFromFile(config->mainIcon());
    if (!icon.isNull())
        setWindowIcon(icon.scaledToHeight(kIconHeight, Qt::SmoothTransformation));
}

void UserMessages::showMessage()
{
    // serviceDone has dealt with a list that was empty from the start, so here the last message
    // has just been read.
    if (messageList.isEmpty()) {
        QCoreApplication::exit(Vellora::RunCode::kSuccess);
        return;
    }
    if (currentIndex == -1)
        currentIndex = 0;
    // Stays off until the body has been set, and through the question about an external message,
    // so a message cannot be marked before it is shown.
    ui->pshRead->setEnabled(false);

    const Vellora::Message message = messageList.at(currentIndex);
    const int count = messageList.size();
    QString title = message.getTitle();
    // Index 1 of 3 messages gives " (2/3)"; a single message gets no counter.
    if (count >= 2)
        title += QStringLiteral(" (%1/%2)").arg(currentIndex + 1).arg(count);
    ui->label->setText(title);

    // An external message without a link has nothing to open, so it is shown in the view like the
    // others.
    if (message.isOpenExternal() && !message.getLink().isEmpty()) {
        askAboutExternal(message);
        return;
    }
    if (!message.getMessage().isEmpty()) {
        ui->textBrowser->setHtml(message.getMessage());
    } else {
        // No earlier message's body may stand under this title while the
        // page is on its way.
        ui->textBrowser->clear();
        ui->textBrowser->loadHtml(QUrl(message.getLink(), QUrl::TolerantMode));
    }

    ui->pshRead->setEnabled(true);
    ui->progressBar->setFormat(tr("Loading %p% ..."));
    ui->toolRight->setEnabled(currentIndex + 1 != count);
    ui->toolLeft->setEnabled(currentIndex != 0);
    // Also reached when reading has brought a longer list down to its last message.
    if (count == 1) {
        ui->toolLeft->hide();
        ui->toolRight->hide();
        ui->pshRead->setText(tr("Mark as read and close"));
    }
    show();
}

void UserMessages::askAboutExternal(const Vellora::Message& message)
{
    hide();
    QMessageBox question(this);
    question.setWindowTitle(productName() + tr(" - Message"));
    const QAbstractButton* yes = question.addButton(tr("Yes"), QMessageBox::ActionRole);
    question.addButton(tr("Not now"), QMessageBox::RejectRole);
    question.setText(tr("There is a new message available:<br><br><b>%1</b><br><br>Do you want to read this "
                        "message in your standard browser now?")
                         .arg(message.getTitle()));
    // Runs an event loop of its own until answered. Escape counts as "Not now", the only button
    // with the reject role.
    question.exec();
    // Recorded only when the browser really got it; else a later run asks again.
    if (question.clickedButton() == yes && openInBrowser(QUrl::fromUserInput(message.getLink()))) {
        // message is showMessage's own copy, so it stays valid after its entry has left the list.
        messageList.removeAt(currentIndex);
        recordRead(message);
    }
    // The run ends here whatever the answer, even with other messages still in the list.
    QCoreApplication::exit(Vellora::RunCode::kSuccess);
}

bool UserMessages::hasCurrentMessage() const
{
    return currentIndex >= 0 && currentIndex < messageList.size();
}

void UserMessages::onLeft()
{
    if (currentIndex > 0) {
        --currentIndex;
        showMessage();
    }
}

void UserMessages::onRight()
{
    // With an empty list both sides are -1, so nothing happens.
    if (currentIndex < messageList.size() - 1) {
        ++currentIndex;
        showMessage();
    }
}

void UserMessages::onRead()
{
    // A second read of the same message (a doubled anchor) finds none current.
    if (!hasCurrentMessage())
        return;
    // Taken out of the list as it is recorded. The index then goes back to -1, so the first
    // remaining message comes next, not the neighbour of the one just read.
    recordRead(messageList.takeAt(currentIndex));
    currentIndex = -1;
    showMessage();
}

void UserMessages::onClose()
{
    QCoreApplication::exit(Vellora::RunCode::kCanceled);
}

void UserMessages::openLink(const QUrl& url)
{
    // Links of the form #onRead are commands to this window; the rest go to the browser. reject
    // emits rejected, which the constructor has connected to onClose.
    const QString text = url.toString();
    // Deferred, so that the view has finished with the click before its
    // content changes.
    if (text == QLatin1String("#onRead"))
        QTimer::singleShot(0, this, &UserMessages::onRead);
    else if (text == QLatin1String("#onLeft"))
        QTimer::singleShot(0, this, &UserMessages::onLeft);
    else if (text == QLatin1String("#onRight"))
        QTimer::singleShot(0, this, &UserMessages::onRight);
    else if (text == QLatin1String("#onClose"))
        reject();
    else
        openInBrowser(url);
}
