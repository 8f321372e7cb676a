// SPDX-License-Identifier: Apache-2.0
#pragma once

// The language the system speaks to its users, and the catalogs that say it.
//
// Our texts are written in one of two ways: the system's own Spanish texts stand in
// the code as they are shown and never pass through a catalog; the others are
// written in English and marked for translation (QCoreApplication::translate), and
// each layer's catalog (the resource ":/i18n/CATALOG_es.qm" that the build compiles
// from the layer's translations/CATALOG_es.ts) gives them in Spanish. Qt's own texts
// (buttons, the file dialog, the command line's help) come from Qt's catalogs.

#include "platform/rtl/export.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QTranslator;

namespace orvane {

enum class UiLanguage { Spanish, English };

// English when the first language named by |uiLanguages| (as QLocale::uiLanguages
// gives them: "en-US", "es-CO", "C") is English; Spanish otherwise. The clerks
// work in Spanish, so a locale that says nothing ("C", none) or names a language we
// have no catalog for gets Spanish, not a window half in English.
ORVANE_RTL_EXPORT UiLanguage uiLanguageOf(const QStringList& uiLanguages);

// uiLanguageOf the system's messages locale (LANGUAGE, LC_ALL, LC_MESSAGES, LANG).
ORVANE_RTL_EXPORT UiLanguage systemUiLanguage();

// Catalogs installed in the running application while this object lives; removed,
// in the reverse order, when it goes. A catalog that a module's library holds must be
// removed before that library is unloaded: the translator reads the library's memory.
// Only on the thread of the application object.
class ORVANE_RTL_EXPORT Translations {
public:
    // The Qt catalog installed with the others.
    static QString qtCatalog() { return QStringLiteral("qtbase"); }

    // Loads every catalog named in |catalogs| for |language| and installs it: ours
    // from the resources, qtCatalog() from Qt's translations folder. English loads
    // nothing, being the language of the texts themselves.
    Translations(const QStringList& catalogs, UiLanguage language);
    ~Translations();
    Translations(const Translations&) = delete;
    Translations& operator=(const Translations&) = delete;

    // Installs the loaded catalogs again, in a new application object (one that
    // replaced the one they were installed in).
    void install();
    // The catalogs that could not be found or read.
    const QStringList& missing() const { return m_missing; }

private:
    std::vector<std::unique_ptr<QTranslator>> m_translators;
    QStringList m_missing;
};

} // namespace orvane
