#include "multiappdialog.h"

#include "boundedimage.h"
#include "browserlink.h"
#include "run/checkedconnect.h"
#include "parameters/config.h"
#include "fetch/downloader.h"
#include "installwindow.h"
#include "run/runcodes.h"
#include "store/settings.h"
#include "updatetree.h"
#include "service/vellora_service.h"

#include "ui_multiappdialog.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QMenu>
#include <QPixmap>
#include <QTimer>
#include <QTreeWidgetItem>
#include <QUrl>

using Vellora::checkConnected;
using Vellora::Config;

namespace {

constexpr int kUpdateRole = Qt::UserRole;
constexpr int kConfigRole = Qt::UserRole + 1;

QFont groupFont()
{
    QFont font = QApplication::font();
    font.setPointSize(font.pointSize() + 1);
    return font;
}

}  // namespace

MultiAppDialog::MultiAppDialog(QWidget* parent) : QDialog(parent, Qt::WindowCloseButtonHint), ui(new Ui_DialogUpdate)
{
    ui->setupUi(this);
    outputView.hide();
    downloader = new Vellora::Downloader;
    InstallWindow::connectToWindow(this, &commander, downloader);
    ui->labelProgress->hide();
    ui->toolCancel->hide();
    ui->progressBar->hide();
    checkConnected(connect(ui->pshCheck, SIGNAL(clicked()), this, SLOT(refresh())), "check");
    checkConnected(connect(ui->pshUpdate, SIGNAL(clicked()), this, SLOT(startInstall())), "install");
    checkConnected(connect(ui->toolCancel, SIGNAL(clicked()), this, SLOT(cancelProgress())), "cancel");
    checkConnected(connect(ui->treeUpdate, SIGNAL(itemSelectionChanged()), this, SLOT(updateSelectedUpdate())),
                   "selection");
    checkConnected(connect(ui->treeUpdate, SIGNAL(itemChanged(QTreeWidgetItem*, int)), this, SLOT(checkSelection())),
                   "item changed");
    checkConnected(connect(ui->treeUpdate, SIGNAL(customContextMenuRequested(QPoint)), this, SLOT(contextMenu(QPoint))),
                   "context menu");
    checkConnected(connect(ui->textBrowser, SIGNAL(anchorClicked(QUrl)), this, SLOT(openLink(QUrl))), "anchor");
    checkConnected(connect(this, SIGNAL(rejected()), this, SLOT(onClose())), "rejected");
    checkConnected(connect(ui->pshClose, SIGNAL(clicked()), this, SLOT(onClose())), "close");
    ui->treeUpdate->setContextMenuPolicy(Qt::CustomContextMenu);
}

MultiAppDialog::~MultiAppDialog()
{
    // Nothing that arrives from now on may reach a window that is going.
    downloader->disconnect(this);
    if (downloader->isDownloading())
        downloader->cancel();
    delete downloader;
    delete ui;
}

void MultiAppDialog::init(Vellora::Service* service)
{
    this->service = service;
    checkConnected(connect(service, SIGNAL(done()), this, SLOT(serviceDone())), "service done");
    checkConnected(connect(service, SIGNAL(doneManager()), this, SLOT(serviceDoneManager())), "service doneManager");
}

void MultiAppDialog::serviceDone()
{
    // The loop colours and disables the rows it works on: they stay while it runs.
    if (loopRunning) {
        raise();
        return;
    }
    const Config* config = Config::Instance();
    setWindowTitle(config->product().getName() + tr(" - Update Manager"));
    initView();
    const bool productIcon = config->mainIcon().isEmpty() && !config->product().getIconUrl().isEmpty();
    setWindowIconFrom(productIcon ? config->product().getLocalIcon() : config->mainIcon());
    {
        const Vellora::LocalFile::KeptDownloadPath keptPath;
        Vellora::Settings settings;
        updateView(nullptr, settings);
    }
    showAnswer();
}

void MultiAppDialog::serviceDoneManager()
{
    if (loopRunning) {
        raise();
        return;
    }
    const Config* config = Config::Instance();
    setWindowTitle(tr("Software Update Manager"));
    initView();
    setWindowIconFrom(config->mainIcon());
    ui->pshCheck->hide();
    {
        // Every product row asks where its icon is.
        const Vellora::LocalFile::KeptDownloadPath keptPath;
        Vellora::Settings settings;
        const QList<Config*> configurations = config->configurations();
        for (Config* configuration : configurations)
            updateView(configuration, settings);
    }
    showAnswer();
}

void MultiAppDialog::setWindowIconFrom(const QString& iconFile)
{
    if (!iconFile.isEmpty())
        setWindowIcon(Vellora::boundedPixmapFromFile(iconFile).scaledToHeight(64, Qt::SmoothTransformation));
    QApplication::setWindowIcon(windowIcon());
}

void MultiAppDialog::showAnswer()
{
    ui->pshUpdate->setEnabled(updateCount != 0);
    adjustSize();
    updateCounter();
    ui->pshUpdate->setFocus(Qt::OtherFocusReason);
    checkSelection();
    if (Config::Instance()->isSilent()) {
        if (updateCount == 0)
            QCoreApplication::exit(resultCode);
        else
            startInstall();
        return;
    }
    show();
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    raise();
    activateWindow();
}

void MultiAppDialog::initView()
{
    updateCount = 0;
    productIcons.clear();
    ui->treeUpdate->clear();
    ui->textBrowser->setHtml(QString());
    ignoredItem = new QTreeWidgetItem;
    ignoredItem->setText(0, tr("Ignored"));
    QFont font = groupFont();
    font.setItalic(true);
    ignoredItem->setData(0, Qt::FontRole, font);
    ignoredItem->setData(0, Qt::ForegroundRole, QColor(175, 175, 175));
    ignoredItem->setFlags(Qt::ItemIsEnabled);
}

void MultiAppDialog::updateView(Vellora::Config* config, Vellora::Settings& settings)
{
    Config* configuration = config ? config : Config::Instance();
    // An answer without updates makes no row and leaves Install as it is:
    // hidden after an installation loop.
    if (configuration->updates().isEmpty())
        return;
    ui->pshUpdate->show();
    const auto isIgnored = [&settings](const QString& code) { return settings.isUpdateIgnored(code); };
    const UpdateTree::ProductRows rows = UpdateTree::productRows(configuration->updates(), isIgnored, installedCodes);
    const QString productName = configuration->product().getName();

    // Rows are filled before they join the tree, so that building it
    // reports no changes of row data.
    const auto updateRow = [configuration](const QString& text, const Vellora::Update& update) {
        auto* row = new QTreeWidgetItem;
        row->setText(0, text);
        row->setData(0, kUpdateRole, QVariant::fromValue(update));
        row->setData(0, kConfigRole, QVariant::fromValue(configuration));
        return row;
    };
    for (const Vellora::Update& update : rows.ignored)
        ignoredItem->addChild(updateRow(UpdateTree::ignoredRowText(productName, update), update));
    if (rows.offered.isEmpty())
        return;

    auto* product = new QTreeWidgetItem;
    product->setText(0, productName);
    product->setData(0, Qt::FontRole, groupFont());
    product->setIcon(0, productIcon(configuration->product().getLocalIcon()));
    product->setFlags(Qt::ItemIsEnabled);
    for (const Vellora::Update& update : rows.offered) {
        QTreeWidgetItem* row = updateRow(UpdateTree::offeredRowText(update), update);
        row->setCheckState(0, Qt::Checked);
        product->addChild(row);
    }
    updateCount += rows.offered.size();
    ui->treeUpdate->addTopLevelItem(product);
    product->setExpanded(true);
    // The first offered update of the first product shows its release notes.
    if (ui->treeUpdate->topLevelItemCount() == 1)
        product->child(0)->setSelected(true);
}

QIcon MultiAppDialog::productIcon(const QString& iconFile)
{
    auto icon = productIcons.constFind(iconFile);
    if (icon == productIcons.cend())
        icon = productIcons.insert(iconFile, QIcon(Vellora::boundedPixmapFromFile(iconFile)));
    return *icon;
}

void MultiAppDialog::updateCounter()
{
    ui->labelTitle->setText(UpdateTree::counterText(updateCount));
    ui->treeUpdate->addTopLevelItem(ignoredItem);
    ignoredItem->setHidden(ignoredItem->childCount() == 0);
    // After an installation loop the run keeps the code the loop gave it.
    if (updateCount == 0 && resultCode == Vellora::RunCode::kCanceled)
        resultCode = Vellora::RunCode::kNothingAvailable;
}

void MultiAppDialog::checkSelection()
{
    // The loop changes every row it works on, and hides "Install" meanwhile:
    // the button is set once the loop stops, not by a walk over the tree per change.
    if (loopRunning)
        return;
    QTreeWidgetItemIterator choosable(ui->treeUpdate,
                                      QTreeWidgetItemIterator::Checked | QTreeWidgetItemIterator::Enabled);
    ui->pshUpdate->setEnabled(*choosable != nullptr);
}

void MultiAppDialog::updateSelectedUpdate()
{
    const QList<QTreeWidgetItem*> selected = ui->treeUpdate->selectedItems();
    if (selected.isEmpty())
        return;
    ui->textBrowser->setHtml(selected.first()->data(0, kUpdateRole).value<Vellora::Update>().getDescription());
}

void MultiAppDialog::contextMenu(const QPoint& pos)
{
    if (loopRunning)
        return;
    const QTreeWidgetItem* item = ui->treeUpdate->currentItem();
    if (!item || !item->parent())
        return;
    // Taken now: an answer that rebuilds the tree while the menu is open
    // deletes the row.
    const Vellora::Update update = item->data(0, kUpdateRole).value<Vellora::Update>();
    const bool ignored = item->parent() == ignoredItem;
    if (!ignored && update.isMandatory())
        return;
    QMenu menu;
    const QAction* entry = menu.addAction(ignored ? tr("Don't ignore update") : tr("Ignore update"));
    if (menu.exec(ui->treeUpdate->mapToGlobal(pos)) != entry)
        return;
    Vellora::Settings().setIgnoreUpdate(update.getCode(), !ignored);
    rebuildLater();
}

// From the configurations in memory: no new request.
void MultiAppDialog::rebuildLater()
{
    if (Config::Instance()->isSingleMode())
        QTimer::singleShot(0, this, &MultiAppDialog::serviceDone);
    else
        QTimer::singleShot(0, this, &MultiAppDialog::serviceDoneManager);
}

void MultiAppDialog::refresh()
{
    // A -check run opens the window from the tray without a service: its
    // check has been answered already.
    if (loopRunning || !service)
        return;
    Config* config = Config::Instance();
    config->clear();
    ui->labelProgress->hide();
    errorText.clear();
    resultCode = Vellora::RunCode::kCanceled;
    if (!config->isSingleMode())
        Vellora::Settings().getRegisteredVersion();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ui->pshCheck->setEnabled(false);
    service->checkForUpdates();
    ui->pshCheck->setEnabled(true);
    QApplication::restoreOverrideCursor();
    adjustSize();
}

void MultiAppDialog::changeEvent(QEvent* e)
{
    QDialog::changeEvent(e);
    if (e->type() != QEvent::LanguageChange)
        return;
    setWindowTitle(QCoreApplication::translate("DialogUpdate", "Software Update Manager"));
    ui->pshUpdate->setText(QCoreApplication::translate("DialogUpdate", "Install"));
    ui->pshCheck->setText(QCoreApplication::translate("DialogUpdate", "Check"));
    ui->pshClose->setText(QCoreApplication::translate("DialogUpdate", "Close"));
    ui->labelProgress->setText(QString());
}

void MultiAppDialog::openLink(const QUrl& aUrl)
{
    openInBrowser(aUrl);
}

void MultiAppDialog::onClose()
{
    QCoreApplication::exit(resultCode);
}
