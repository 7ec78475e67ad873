#ifndef TRANSLATION_H
#define TRANSLATION_H

#include <QLocale>

class QTranslator;

namespace DialogTranslation {

// Installs the translation of the dialog's texts for the first of the
// locale's languages that has one, and returns it (owned by the application;
// deleting it uninstalls it). Returns null, and the texts stay as written,
// when a Chinese language comes first: Chinese is what they are written in.
QTranslator *install(const QLocale &locale);

}  // namespace DialogTranslation

#endif  // TRANSLATION_H
