/*
 * Brings texts to one comparable form and joins an option's fields into the single text a search
 * looks through.
 */
#include "core/ini/setting_search.h"

QString search_form(const QString& text) {
    return text.normalized(QString::NormalizationForm_KC).toCaseFolded();
}

QString searched_text_of(const CatalogueOption& option) {
    // The line breaks between fields stop a one-line search from matching the end of the label
    // together with the start of the key.
    QString text = option.label + QLatin1Char('\n') + option.key + QLatin1Char('\n') + option.description;
    if (option.is_stat_cell())
        text += QLatin1Char('\n') + option.table_label + QLatin1Char('\n') + option.stat_name;
    return search_form(text);
}
