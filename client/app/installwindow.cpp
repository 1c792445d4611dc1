/*
 * Connects the installation's signals to the slots each window implements, and does the display
 * work they share. Output reaches appendOutput() only once setOutputView() has named a view.
 * Progress goes through showProgress(), which raises barTotal to the largest total so far.
 */
#include "installwindow.h"

#include "boundedimage.h"
#include "parameters/config.h"
#include "reply/downloadsize.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QProgressBar>
#include <QTextEdit>

InstallWindow::InstallWindow(QWidget* parent) : QDialog(parent, Qt::WindowCloseButtonHint)
{
    using Vellora::UpdateInstallation;
    // The slots are pure virtual here: a signal calls the derived window's version, so none may be
    // emitted before that window is built.
    connect(&installation, &UpdateInstallation::finished, this, &InstallWindow::updateExit);
    connect(&installation, &UpdateInstallation::downloadProgress, this, &InstallWindow::downloadProgress);
    connect(&installation, &UpdateInstallation::downloaded, this, &InstallWindow::downloadDone);
}

bool InstallWindow::isSilent()
{
    return Vellora::Config::Instance()->isSilent();
}

void InstallWindow::setOutputView(QTextEdit* view, const QColor& outputColour, QWidget* shownWith)
{
    outputView = view;
    shownWithOutput = shownWith;
    // Connected here, not in the constructor, because appendOutput() uses the view without a null
    // test; a second call would append each text twice.
    connect(&installation, &Vellora::UpdateInstallation::standardError, this,
            [this](const QString& text) { appendOutput(text, Qt::red); });
    connect(&installation, &Vellora::UpdateInstallation::standardOutput, this,
            [this, outputColour](const QString& text) { appendOutput(text, outputColour); });
}

void InstallWindow::appendOutput(const QString& text, const QColor& colour)
{
    if (shownWithOutput)
        shownWithOutput->show();
    // Set before append(), which writes in the current colour; both streams share the view.
    outputView->setTextColor(colour);
    outputView->append(text);
    outputView->show();
}

QPixmap InstallWindow::productIcon(const Vellora::Config* config)
{
    if (config->mainIcon().isEmpty() && !config->product().getIconUrl().isEmpty())
        return Vellora::boundedProductIcon(config->product());
    return Vellora::boundedPixmapFromFile(config->mainIcon());
}

void InstallWindow::showWindowIcon(const QPixmap& icon)
{
    if (!icon.isNull())
        setWindowIcon(icon.scaledToHeight(64, Qt::SmoothTransformation));
    QApplication::setWindowIcon(windowIcon());
}

void InstallWindow::showDownloadProgress(QProgressBar* bar, qint64 bytesReceived, qint64 bytesTotal)
{
    showProgress(bar, barTotal, bytesReceived, bytesTotal);
}

void InstallWindow::showProgress(QProgressBar* bar, qint64& barTotal, qint64 bytesReceived, qint64 bytesTotal)
{
    // After a 5000-byte package a 3000-byte one moves neither range nor value; an equal total
    // passes, so later reports of one download still move the bar.
    if (bytesTotal < barTotal)
        return;
    barTotal = bytesTotal;
    const BarPosition position = barPosition(bytesReceived, bytesTotal);
    // The range comes first, as setValue() ignores a value outside it.
    bar->setRange(0, position.maximum);
    bar->setValue(position.value);
}
