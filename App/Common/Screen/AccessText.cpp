#include "AccessText.h"

#include <cstddef>

namespace AccessText
{
namespace
{
    struct Text
    {
        const char* heading;
        const char* remedy;
    };

    // Chinese and Japanese set no spaces: their line breaks are written in where a reader pauses.
    const Text mayNotOpen[] = {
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

    const Text inUse[] = {
        // English
        { "Another program is updating your %s.",
          "This window takes over the controller as soon as that program releases it. Do not disconnect the controller in the meantime." },
        // French
        { "Un autre programme met à jour votre %s.",
          "Cette fenêtre prendra le relais dès que ce programme aura libéré le contrôleur. Ne débranchez pas le contrôleur entre-temps." },
        // German
        { "Ein anderes Programm aktualisiert gerade Ihren %s.",
          "Dieses Fenster übernimmt den Controller, sobald das andere Programm ihn freigibt. Trennen Sie den Controller bis dahin nicht." },
        // Spanish
        { "Otro programa está actualizando su %s.",
          "Esta ventana se hará cargo del controlador en cuanto ese programa lo libere. No desconecte el controlador mientras tanto." },
        // Italian
        { "Un altro programma sta aggiornando il %s.",
          "Questa finestra prenderà in carico il controller non appena l’altro programma lo avrà rilasciato. Nel frattempo non scollegare il controller." },
        // Dutch
        { "Een ander programma werkt uw %s bij.",
          "Dit venster neemt de controller over zodra dat programma hem vrijgeeft. Koppel de controller in de tussentijd niet los." },
        // Russian
        { "Другая программа обновляет контроллер %s.",
          "Как только другая программа освободит контроллер, это окно автоматически займёт его. До тех пор не отключайте контроллер." },
        // Portuguese
        { "Outro programa está atualizando seu %s.",
          "Esta janela assumirá o controlador assim que esse programa o liberar. Não desconecte o controlador enquanto isso." },
        // Simplified Chinese
        { "另一个程序正在更新%s。",
          "该程序释放控制器后，\n本窗口将自动接管。\n在此之前请勿断开控制器。" },
        // Traditional Chinese
        { "另一個程式正在更新%s。",
          "該程式釋放控制器後，\n本視窗將自動接手。\n在此之前請勿拔除控制器。" },
        // Korean
        { "다른 프로그램이 %s를 업데이트하고 있습니다.",
          "해당 프로그램이 컨트롤러를 해제하면 이 창에서 즉시 넘겨받습니다. 그때까지 컨트롤러를 분리하지 마십시오." },
        // Japanese
        { "別のプログラムが%sを\n更新しています。",
          "そのプログラムがコントローラーを\n解放すると、このウィンドウが\n自動的に引き継ぎます。\nそれまで取り外さないでください。" },
    };

    template <std::size_t count>
    const Text& textOf (const Text (&texts)[count], int language)
    {
        return texts[language >= 0 && language < (int) count ? language : 0];
    }

    const Text& textOf (Refusal refusal, int language)
    {
        return refusal == Refusal::inUse ? textOf (inUse, language) : textOf (mayNotOpen, language);
    }
}

const char* heading (Refusal refusal, int language) { return textOf (refusal, language).heading; }
const char* remedy (Refusal refusal, int language) { return textOf (refusal, language).remedy; }
}
