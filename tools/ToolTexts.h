#pragma once

// The console tools speak the user's language: Russian where the locale is
// Russian, English otherwise. Their texts are written in English and looked up
// in the catalogue "zet-configurator" (po/ru.po, built into
// locale/ru/LC_MESSAGES/zet-configurator.mo beside the programs in the build
// folder and installed under /usr/share/locale). On Windows the tools speak English.

namespace zet::tools
{
// Takes the locale of the environment and finds the catalogue; first in main.
void startTexts();
// The text in the user's language: its translation, or the English text itself.
const char* tr (const char* english);
} // namespace zet::tools
