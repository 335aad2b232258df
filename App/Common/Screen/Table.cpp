#include "Table.h"

#include "Binary.h"

const ResourceEntry textList[numLanguages] = {
    { &Binary::english_txt_pointer,             &Binary::english_txt_length },
    { &Binary::french_txt_pointer,              &Binary::french_txt_length },
    { &Binary::german_txt_pointer,              &Binary::german_txt_length },
    { &Binary::spanish_txt_pointer,             &Binary::spanish_txt_length },
    { &Binary::italian_txt_pointer,             &Binary::italian_txt_length },
    { &Binary::dutch_txt_pointer,               &Binary::dutch_txt_length },
    { &Binary::russian_txt_pointer,             &Binary::russian_txt_length },
    { &Binary::portuguese_txt_pointer,          &Binary::portuguese_txt_length },
    { &Binary::simplified_chinese_txt_pointer,  &Binary::simplified_chinese_txt_length },
    { &Binary::traditional_chinese_txt_pointer, &Binary::traditional_chinese_txt_length },
    { &Binary::korean_txt_pointer,              &Binary::korean_txt_length },
    { &Binary::japanese_txt_pointer,            &Binary::japanese_txt_length },
};

const ResourceEntry imageList[numImages] = {
    { &Binary::warning_png_pointer, &Binary::warning_png_length },
};

const LangList langList[numLanguages] = {
    { "en" }, { "fr" }, { "de" }, { "es" }, { "it" }, { "nl" },
    { "ru" }, { "pt" }, { "zh-Hans" }, { "zh-Hant" }, { "ko" }, { "ja" },
};

const ResourceEntry* const ptextList = textList;
const ResourceEntry* const pimageList = imageList;
const LangList* const plangList = langList;
