#include "translation.h"

#include <QCoreApplication>
#include <QTranslator>

// Resources of a static library must be registered by name, outside any namespace.
static void initTranslationResources()
{
    Q_INIT_RESOURCE(translations);
}

QTranslator *DialogTranslation::install(const QLocale &locale)
{
    initTranslationResources();
    // Walked one language at a time: QTranslator would skip a Chinese reader's
    // first choice, which has no file, and take English from further down the list.
    const QStringList languages = locale.uiLanguages();
    for (const QString &language : languages) {
        const QLocale preferred(language);
        if (preferred.language() == QLocale::Chinese)
            return nullptr;
        auto *translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(preferred, QStringLiteral("videodialog"), QStringLiteral("_"), QStringLiteral(":/i18n"))
            && QCoreApplication::installTranslator(translator))
            return translator;
        delete translator;
    }
    return nullptr;
}
