#pragma once

#include <QString>

#include "core/ini/option_catalogue.h"

// Finding options as the operator types: a text is found in another ignoring
// letter case and width ("ＸＰ" finds "xp"), compatibility forms of
// characters counting as their plain form.

// The form in which texts are compared: NFKC, then case-folded.
QString search_form(const QString& text);

// What a search looks through for an option: its label, key and
// description, in search_form. A stat cell adds its table's label and stat name.
QString searched_text_of(const CatalogueOption& option);
