// Qt's own Japanese translations, so that standard dialogs speak Japanese.
#pragma once

class QCoreApplication;

namespace porutomu::app {

// Installs Qt's Japanese catalogue on `app` and makes Japanese the default
// locale. Returns false when the catalogue is not installed.
bool installJapaneseTranslations(QCoreApplication& app);

}  // namespace porutomu::app
