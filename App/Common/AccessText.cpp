/*
 * Looks up the heading and the remedy for a language number in one constant table. Both public
 * functions go through textOf, which turns a number outside the table into entry 0, so neither
 * returns null. The strings are literals: the pointers stay valid for the whole run and the caller
 * must not free them.
 */
#include "AccessText.h"

namespace AccessText
{
namespace
{
    // One language's pair. Its position in the table is its language number, English 0 to Japanese
    // 11, so a new language goes at the end: inserting one earlier would shift the numbers of
    // those behind it.
    struct Text
    {
        // A format string with exactly one %s, placed where the language's grammar wants the name;
        // a literal percent sign in it would have to be doubled.
        const char* heading;
        // Plain text without a placeholder.
        const char* remedy;
    };

    // Chinese and Japanese set no spaces: their line breaks are written in where a reader pauses.
    const Text texts[] = {
        // English
        { "Your %s is connected, but this program may not use it.",
          "Install the udev rule 70-qtx44.rules as the README describes, then disconnect the controller and connect it again." },
        // French
        { "Votre %s est connecté, mais ce programme n’a pas le droit de l’utiliser.",
          "Installez la règle udev 70-qtx44.rules comme l’indique le fichier README, puis débranchez le contrôleur et rebranchez-le." },
        // German
        { "Ihr %s ist angeschlossen, aber dieses Programm darf ihn nicht verwenden.",
          "Installieren Sie die udev-Regel 70-qtx44.rules wie in der README beschrieben, trennen Sie dann den Controller und schließen Sie ihn wieder an." },
        // Spanish
        { "Su %s está conectado, pero este programa no tiene permiso para usarlo.",
          "Instale la regla de udev 70-qtx44.rules como se indica en el README; después desconecte el controlador y vuelva a conectarlo." },
        // Italian
        { "Il %s è collegato, ma questo programma non ha il permesso di usarlo.",
          "Installare la regola udev 70-qtx44.rules come descritto nel README, quindi scollegare il controller e ricollegarlo." },
        // Dutch
        { "Uw %s is aangesloten, maar dit programma mag hem niet gebruiken.",
          "Installeer de udev-regel 70-qtx44.rules zoals beschreven in de README, koppel daarna de controller los en sluit hem opnieuw aan." },
        // Russian
        { "Контроллер %s подключен, но у этой программы нет доступа к нему.",
          "Установите правило udev 70-qtx44.rules, как описано в README, затем отключите контроллер и подключите его снова." },
        // Portuguese
        { "Seu %s está conectado, mas este programa não tem permissão para usá-lo.",
          "Instale a regra do udev 70-qtx44.rules como descrito no README; depois desconecte o controlador e conecte-o novamente." },
        // Simplified Chinese
        { "%s已连接，但本程序无权使用它。",
          "请按照README中的说明\n安装udev规则70-qtx44.rules，\n然后断开控制器并重新连接。" },
        // Traditional Chinese
        { "%s已連接，但本程式無權使用它。",
          "請依照README中的說明\n安裝udev規則70-qtx44.rules，\n然後拔除控制器並重新連接。" },
        // Korean
        { "%s가 연결되어 있지만 이 프로그램에는 사용 권한이 없습니다.",
          "README의 설명에 따라 udev 규칙 70-qtx44.rules를 설치한 다음 컨트롤러를 분리했다가 다시 연결하십시오." },
        // Japanese
        { "%sは接続されていますが、\nこのプログラムには使用権限がありません。",
          "READMEの説明に従って\nudevルール70-qtx44.rulesを\nインストールし、コントローラーを\n取り外してから接続し直してください。" },
    };

    // The table is never empty, so entry 0 always exists to fall back on.
    const Text& textOf (int language)
    {
        // Follows the table's length by itself, now 12; the cast keeps the comparison below
        // between signed numbers.
        constexpr int count = (int) (sizeof (texts) / sizeof (texts[0]));
        // 11 gives Japanese, while 12 and -1 both give entry 0.
        return texts[language >= 0 && language < count ? language : 0];
    }
}

const char* heading (int language) { return textOf (language).heading; }
const char* remedy (int language) { return textOf (language).remedy; }
}
