#pragma once
// Locales the editors are typed in: between them every separator, digit layout, currency
// placement, date order and twelve-hour marker of the locale data that differs.

inline constexpr const char* kTypedLocales[] = {"de_DE", "fr_FR", "fr_CH", "de_CH", "it_IT", "es_ES", "pt_BR", "ru_RU",
                                                "pl_PL", "cs_CZ", "sv_SE", "fi_FI", "da_DK", "nb_NO", "nl_NL", "hu_HU",
                                                "tr_TR", "ar_SA", "fa_IR", "he_IL", "hi_IN", "bn_IN", "th_TH", "ja_JP",
                                                "zh_CN", "zh_TW", "ko_KR", "en_US", "en_GB", "en_IN", "en_ZA", "es_MX",
                                                "lt_LT", "lv_LV", "bg_BG", "el_GR", "uk_UA", "vi_VN", "id_ID", "ms_MY"};
