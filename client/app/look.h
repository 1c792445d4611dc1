#pragma once

#include "runmode.h"

#include <QByteArray>
#include <QPixmap>
#include <QSplashScreen>
#include <QString>
#include <QTranslator>

#include <memory>

namespace Vellora {

class Service;

// How a run looks: the interface translation, the style sheet and the splash
// screen. A look file that someone else may have written is passed over.
class Look
{
public:
    // True when a catalogue was loaded.
    bool installTranslations();
    // True when a style sheet was applied.
    bool installStyleSheet();
    // Shows the configured splash image until the service's answer is in.
    void showSplashScreen(Service* service, RunMode mode);

private:
    bool loadCatalogue(const QString& name);

    std::unique_ptr<QSplashScreen> splash;  // built when first shown
    QPixmap splashPixmap;
    QByteArray catalogue;  // the translator reads it in place: it outlives the translator
    QTranslator translator;
};

}  // namespace Vellora
