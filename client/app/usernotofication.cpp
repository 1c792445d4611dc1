/*
 * Puts one update to the user: updateView fills the dialog from the shared Config, and the buttons
 * and links then act on it. The update itself travels in the tree: updateView stores it under
 * Qt::UserRole in a row, and firstUpdate reads it back for the description, the mandatory check
 * and the ignore action. Tree, notes, skip button and logo start hidden; detailsClicked switches
 * the first three, while updateView shows the logo once an icon is configured.
 */
#include "usernotofication.h"

#include "ui_usernotofication.h"

#include "boundedimage.h"
#include "browserlink.h"
#include "parameters/config.h"
#include "store/settings.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QPixmap>

namespace {

constexpr int kIconHeight = 64;

// Null for a null picture, which Qt would warn about scaling.
QPixmap iconImage(const QPixmap& picture)
{
    // Only the height is fixed and the width follows the aspect ratio: a picture 128 wide and 256
    // high becomes 32 by 64. Smaller pictures are enlarged.
    return picture.isNull() ? picture : picture.scaledToHeight(kIconHeight, Qt::SmoothTransformation);
}

}  // namespace

UserNotofication::UserNotofication(QWidget* parent)
    : QDialog(parent, Qt::WindowCloseButtonHint), ui(new Ui_UserNotofication)
{
    ui->setupUi(this);
    connect(ui->treeWidget, &QTreeWidget::itemSelectionChanged, this, &UserNotofication::updateSelectedUpdate);
    connect(ui->pshDetails, &QAbstractButton::clicked, this, &UserNotofication::detailsClicked);
    connect(ui->pshSkip, &QAbstractButton::clicked, this, &UserNotofication::ignoreUpdate);
    connect(ui->textBrowser, &QTextBrowser::anchorClicked, this, &UserNotofication::openLink);
    // At first only the texts and Show Details, Not Now and Install.
    ui->treeWidget->hide();
    ui->textBrowser->hide();
    ui->pshSkip->hide();
    ui->labelLogo->hide();
}

UserNotofication::~UserNotofication()
{
    delete ui;
}

void UserNotofication::updateView()
{
    const Vellora::Config* config = Vellora::Config::Instance();
    const Vellora::Product product = config->product();
    const bool hasMainIcon = !config->mainIcon().isEmpty();
    const bool hasProductIcon = !product.getIconUrl().isEmpty();

    setWindowTitle(product.getName() + tr(" - Update Client"));

    // The window prefers the main icon, the logo the product's own.
    if (hasMainIcon || hasProductIcon) {
        // Each picture stands in for the other when only one is configured, so with just a product
        // icon both window and logo show it. The choice rests on what is configured, not on
        // whether the picture could be loaded.
        const QPixmap mainIcon = hasMainIcon ? Vellora::boundedPixmapFromFile(config->mainIcon()) : QPixmap();
        const QPixmap productIcon = hasProductIcon ? Vellora::boundedProductIcon(product) : QPixmap();
        setWindowIcon(iconImage(hasMainIcon ? mainIcon : productIcon));
        QApplication::setWindowIcon(windowIcon());
        ui->labelLogo->setPixmap(iconImage(hasProductIcon ? productIcon : mainIcon));
        ui->labelLogo->show();
    }

    const QList<Vellora::Update> updates = config->updates();
    if (!updates.isEmpty()) {
        const Vellora::Update& update = updates.first();
        auto* row = new QTreeWidgetItem(ui->treeWidget);
        row->setText(0, update.getTitle());
        row->setText(1, update.getTargetVersion().getVersion());
        row->setText(2, update.getFileSize());
        row->setData(0, Qt::UserRole, QVariant::fromValue(update));
        // Selecting emits itemSelectionChanged, so updateSelectedUpdate reads the row at once; its
        // data must already be stored.
        row->setSelected(true);
    }
    ui->treeWidget->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    ui->treeWidget->resizeColumnToContents(2);
    ui->treeWidget->resizeColumnToContents(1);

    updateSelectedUpdate();

    adjustSize();
    // Clears the minimized bit and keeps the others, so a maximized window stays maximized.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    raise();
    activateWindow();
}

void UserNotofication::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}

void UserNotofication::openLink(const QUrl& aUrl)
{
    openInBrowser(aUrl);
}

// The first row decides, whatever is selected; on false, *update is left as it was.
bool UserNotofication::firstUpdate(Vellora::Update* update) const
{
    const QTreeWidgetItem* row = ui->treeWidget->topLevelItem(0);
    if (!row)
        return false;
    *update = row->data(0, Qt::UserRole).value<Vellora::Update>();
    return true;
}

void UserNotofication::updateSelectedUpdate()
{
    Vellora::Update update;
    if (firstUpdate(&update))
        ui->textBrowser->setHtml(update.getDescription());
}

void UserNotofication::detailsClicked()
{
    // isVisibleTo leaves out whether the dialog itself is on screen; isVisible would report false
    // for the tree while the dialog is hidden.
    if (ui->treeWidget->isVisibleTo(this)) {
        ui->pshSkip->hide();
        ui->treeWidget->hide();
        ui->textBrowser->hide();
        ui->pshDetails->setText(tr("Show Details"));
    } else {
        Vellora::Update update;
        // Without a row the button is shown too, and ignoreUpdate then does nothing.
        ui->pshSkip->setVisible(!firstUpdate(&update) || !update.isMandatory());
        ui->treeWidget->show();
        ui->textBrowser->show();
        ui->pshDetails->setText(tr("Hide Details"));
    }
    adjustSize();
}

void UserNotofication::ignoreUpdate()
{
    Vellora::Update update;
    if (!firstUpdate(&update))
        return;
    // Stored, and let go of, before the question closes.
    Vellora::Settings().setIgnoreUpdate(update.getCode(), true);
    reject();
}
