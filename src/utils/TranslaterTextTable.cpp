/*
 * Supplies the installer's texts in 14 locales as one lookup table, built on the first request and
 * shared from then on. A separate function for each locale returns a plain list of key and text
 * pairs. BuildDictionary ties each function to its locale code and sends its list through
 * ToLocaleMap, which completes the window title and copies the texts that serve more than one key.
 * GetTranslaterDictionary keeps the finished table in a static constant, so later calls only hand
 * out a reference. Wording is edited in the lists; keys that are targets in kRepeatedTexts take
 * their text from the source key instead.
 */
#include "src/utils/TranslaterTextTable.h"

#include <fmt/format.h>

#include <array>
#include <utility>
#include <vector>

namespace Orvane {

namespace {

using Texts = std::vector<std::pair<TranslaterText, std::string>>;

// The maker word that every locale's window-title pattern takes in place of its "{}".
constexpr const char* kMakerWord = "Orvane";

// Keys whose text repeats another key's text in every locale.
constexpr std::array<std::pair<TranslaterText, TranslaterText>, 4> kRepeatedTexts{{
    {TranslaterText::INSTALLATION_CANCELED_ON_RETRY, TranslaterText::INSTALLATION_CANCELED},
    {TranslaterText::INSTALLER_ERROR, TranslaterText::SOMETHING_WENT_WRONG},
    {TranslaterText::UNINSTALLER_ERROR, TranslaterText::SOMETHING_WENT_WRONG},
    {TranslaterText::CANCEL_INSTALLATION_QUESTION_2, TranslaterText::CANCEL_INSTALLATION_QUESTION},
}};

using enum TranslaterText;

Texts EnglishTexts() {
  // Two kinds of gap stand in these texts. Names between double underscores stay for callers to
  // replace, while the "{}" of WINDOW_TITLE is filled when the map is built. Only that one text
  // goes through fmt, so a brace or percent sign elsewhere is ordinary text. With 40 put in for
  // __PERCENT__, INSTALLING_PERCENT reads "Installing, please wait (40% finished)"; the sign
  // belongs to the text, so the caller supplies the bare number.
  return {
      {ACCEPT_EULA, "I accept the EULA"},
      {ALMOST_DONE, "Almost done. Getting everything ready"},
      {INSTALLER_ALREADY_RUNNING,
       "Installer for bundle __PRODUCT_DISPLAY_NAME__ already running.\nPlease wait for previous "
       "installer completion"},
      {CLOSE_PRODUCT_TO_CONTINUE, "Close __PRODUCT_DISPLAY_NAME__ to continue installation"},
      {CANCEL, "Cancel"},
      {NO_INTERNET, "You need to be connected to the Internet to download the program."},
      {INSTALL, "Install"},
      {INSTALLATION_FOLDER, "Installation folder:"},
      {INSTALLING_PERCENT, "Installing, please wait (__PERCENT__% finished)"},
      {INSTALLING, "Installing, please wait\u2026"},
      {COPYING_FILES, "Copying files, please wait\u2026"},
      {WINDOW_TITLE, "Welcome to the {} Software Installer"},
      {PRODUCT_VERSION, "Version __PRODUCT_VERSION__"},
      {LANGUAGE_NAME, "English"},
      {NO, "No"},
      {OK, "OK"},
      {UNSUPPORTED_PLATFORM,
       "Sorry, this product will not work on your PC.\nInstallation requires a __PLATFORM__-bit "
       "version of Windows."},
      {TRY_AGAIN, "Try Again"},
      {SELECT_FOLDER, "Select folder"},
      {SELECT_LANGUAGE, "Select a language:"},
      {INSTALLATION_SETTINGS, "Installation settings"},
      {SKIP, "Skip"},
      {CANCEL_INSTALLATION_QUESTION, "Cancel the installation?"},
      {SOMETHING_WENT_WRONG,
       "Something went wrong\nPlease try again or contact our Support Center."},
      {INSTALLATION_CANCELED,
       "Installation canceled\nYou've stopped the installation but you can restart it any time."},
      {INSTALLATION_PAUSED,
       "Installation paused\nTo continue, close __RETRY_PRODUCT__ and try again."},
      {UNINSTALL_PAUSED,
       "Uninstall paused\nTo continue, close __RETRY_PRODUCT__ and restart the process."},
      {FOLDER_NOT_FOUND,
       "Couldn't find this folder\nCheck the path, make sure you have write access, and try "
       "again."},
      {START, "Start!"},
      {EULA_OK, "OK"},
      {BACK, "Back"},
      {YES, "Yes"},
      {PLEASE_WAIT, "Please wait..."},
      {CLOSE_DIALOG_YES, "Yes"},
      {CONTINUE, "Continue"},
      {NOT_ENOUGH_SPACE,
       "There is not enough space on drive. Please free up at least __REQUIRED_SPACE__ MB and try "
       "again"},
      {EULA_AGREEMENT_PREFIX, "By clicking \"Install\", you are agreeing to the terms of the"},
      {LICENSE_AGREEMENT, "License agreement"},
  };
}

// The last two entries form one sentence: EULA_AGREEMENT_PREFIX ends in "условия" and
// LICENSE_AGREEMENT carries on in the genitive, "Лицензионного соглашения". Putting the second
// into its dictionary form would break that sentence. The prefix has no trailing space, so whoever
// joins the two has to provide the gap.
Texts RussianTexts() {
  // Units are part of the translation, here "МБ" in NOT_ENOUGH_SPACE, so the value for
  // __REQUIRED_SPACE__ must be a number without a unit. The same holds for __PLATFORM__: 64 gives
  // "64-разрядная", with the hyphen and the ending already in the text.
  return {
      {ACCEPT_EULA, "Я принимаю условия EULA"},
      {ALMOST_DONE, "Почти готово. Всё подготавливается"},
      {INSTALLER_ALREADY_RUNNING,
       "Установщик пакета __PRODUCT_DISPLAY_NAME__ уже запущен.\nДождитесь завершения предыдущей "
       "установки"},
      {CLOSE_PRODUCT_TO_CONTINUE, "Закройте __PRODUCT_DISPLAY_NAME__, чтобы продолжить установку"},
      {CANCEL, "Отмена"},
      {NO_INTERNET, "Для загрузки программы необходимо подключение к Интернету."},
      {INSTALL, "Установить"},
      {INSTALLATION_FOLDER, "Папка установки:"},
      {INSTALLING_PERCENT, "Идёт установка, подождите (выполнено __PERCENT__%)"},
      {INSTALLING, "Идёт установка, подождите\u2026"},
      {COPYING_FILES, "Копирование файлов, подождите\u2026"},
      {WINDOW_TITLE, "Вас приветствует установщик программ {}"},
      {PRODUCT_VERSION, "Версия __PRODUCT_VERSION__"},
      {LANGUAGE_NAME, "Русский"},
      {NO, "Нет"},
      {OK, "ОК"},
      {UNSUPPORTED_PLATFORM,
       "К сожалению, этот продукт не будет работать на вашем компьютере.\nДля установки требуется "
       "__PLATFORM__-разрядная версия Windows."},
      {TRY_AGAIN, "Повторить"},
      {SELECT_FOLDER, "Выбрать папку"},
      {SELECT_LANGUAGE, "Выберите язык:"},
      {INSTALLATION_SETTINGS, "Параметры установки"},
      {SKIP, "Пропустить"},
      {CANCEL_INSTALLATION_QUESTION, "Отменить установку?"},
      {SOMETHING_WENT_WRONG,
       "Что-то пошло не так\nПовторите попытку или обратитесь в нашу службу поддержки."},
      {INSTALLATION_CANCELED,
       "Установка отменена\nВы остановили установку, но можете перезапустить её в любое время."},
      {INSTALLATION_PAUSED,
       "Установка приостановлена\nЧтобы продолжить, закройте __RETRY_PRODUCT__ и повторите "
       "попытку."},
      {UNINSTALL_PAUSED,
       "Удаление приостановлено\nЧтобы продолжить, закройте __RETRY_PRODUCT__ и перезапустите "
       "процесс."},
      {FOLDER_NOT_FOUND,
       "Не удалось найти эту папку\nПроверьте путь и права на запись и повторите попытку."},
      {START, "Начать!"},
      {EULA_OK, "ОК"},
      {BACK, "Назад"},
      {YES, "Да"},
      {PLEASE_WAIT, "Подождите..."},
      {CLOSE_DIALOG_YES, "Да"},
      {CONTINUE, "Продолжить"},
      {NOT_ENOUGH_SPACE,
       "Недостаточно места на диске. Освободите не менее __REQUIRED_SPACE__ МБ и повторите "
       "попытку"},
      {EULA_AGREEMENT_PREFIX, "Нажимая «Установить», вы принимаете условия"},
      {LICENSE_AGREEMENT, "Лицензионного соглашения"},
  };
}

// Serves every German system language, since DefaultLocaleFor compares the part before the first
// "-": "de-AT" is not a code of the table, but shares "de" with de-DE. The texts address the user
// formally with "Sie", and a new entry should keep to that.
Texts GermanTexts() {
  // OK and EULA_OK hold the same word, and so do YES and CLOSE_DIALOG_YES, yet they are separate
  // entries and not tied together by kRepeatedTexts. A change to "Ja" under one key therefore
  // leaves the other as it was. This is true of each locale's list.
  return {
      {ACCEPT_EULA, "Ich akzeptiere die EULA"},
      {ALMOST_DONE, "Fast fertig. Alles wird vorbereitet"},
      {INSTALLER_ALREADY_RUNNING,
       "Das Installationsprogramm für das Paket __PRODUCT_DISPLAY_NAME__ wird bereits "
       "ausgeführt.\nBitte warten Sie, bis die vorherige Installation abgeschlossen ist"},
      {CLOSE_PRODUCT_TO_CONTINUE,
       "Schließen Sie __PRODUCT_DISPLAY_NAME__, um die Installation fortzusetzen"},
      {CANCEL, "Abbrechen"},
      {NO_INTERNET, "Sie müssen mit dem Internet verbunden sein, um das Programm herunterzuladen."},
      {INSTALL, "Installieren"},
      {INSTALLATION_FOLDER, "Installationsordner:"},
      {INSTALLING_PERCENT, "Installation läuft, bitte warten (__PERCENT__% abgeschlossen)"},
      {INSTALLING, "Installation läuft, bitte warten\u2026"},
      {COPYING_FILES, "Dateien werden kopiert, bitte warten\u2026"},
      {WINDOW_TITLE, "Willkommen beim {} Software-Installationsprogramm"},
      {PRODUCT_VERSION, "Version __PRODUCT_VERSION__"},
      {LANGUAGE_NAME, "Deutsch"},
      {NO, "Nein"},
      {OK, "OK"},
      {UNSUPPORTED_PLATFORM,
       "Dieses Produkt funktioniert leider nicht auf Ihrem PC.\nFür die Installation ist eine "
       "__PLATFORM__-Bit-Version von Windows erforderlich."},
      {TRY_AGAIN, "Erneut versuchen"},
      {SELECT_FOLDER, "Ordner auswählen"},
      {SELECT_LANGUAGE, "Sprache auswählen:"},
      {INSTALLATION_SETTINGS, "Installationseinstellungen"},
      {SKIP, "Überspringen"},
      {CANCEL_INSTALLATION_QUESTION, "Installation abbrechen?"},
      {SOMETHING_WENT_WRONG,
       "Etwas ist schiefgelaufen\nBitte versuchen Sie es erneut oder wenden Sie sich an unser "
       "Support-Center."},
      {INSTALLATION_CANCELED,
       "Installation abgebrochen\nSie haben die Installation beendet, können sie aber jederzeit "
       "neu starten."},
      {INSTALLATION_PAUSED,
       "Installation angehalten\nSchließen Sie __RETRY_PRODUCT__ und versuchen Sie es erneut, um "
       "fortzufahren."},
      {UNINSTALL_PAUSED,
       "Deinstallation angehalten\nSchließen Sie __RETRY_PRODUCT__ und starten Sie den Vorgang "
       "neu, um fortzufahren."},
      {FOLDER_NOT_FOUND,
       "Dieser Ordner wurde nicht gefunden\nPrüfen Sie den Pfad und Ihre Schreibrechte und "
       "versuchen Sie es erneut."},
      {START, "Start!"},
      {EULA_OK, "OK"},
      {BACK, "Zurück"},
      {YES, "Ja"},
      {PLEASE_WAIT, "Bitte warten..."},
      {ENTER_PASSWORD, "Please enter your password to continue the installation"},
      {CLOSE_DIALOG_YES, "Ja"},
      {CONTINUE, "Fortfahren"},
      {NOT_ENOUGH_SPACE,
       "Auf dem Laufwerk ist nicht genügend Speicherplatz. Bitte geben Sie mindestens "
       "__REQUIRED_SPACE__ MB frei und versuchen Sie es erneut"},
      {EULA_AGREEMENT_PREFIX,
       "Mit einem Klick auf „Installieren“ akzeptieren Sie die Bedingungen der"},
      {LICENSE_AGREEMENT, "Lizenzvereinbarung"},
  };
}

// French sets a space before ":", "?" and "!", and inside the quotation marks « », so the spaces
// in "Dossier d'installation :" and "Démarrer !" are intended and must not be trimmed. The disk
// space unit is "Mo", the French form of MB, so the number that replaces __REQUIRED_SPACE__ needs
// no conversion.
Texts FrenchTexts() {
  // EULA_AGREEMENT_PREFIX quotes the INSTALL label word for word, here "Installer". If that label
  // is reworded, the quoted word has to change with it, or the sentence would name a button text
  // that is no longer in the list. The other locales quote their own INSTALL text in the same way.
  return {
      {ACCEPT_EULA, "J'accepte le CLUF"},
      {ALMOST_DONE, "Presque terminé. Préparation en cours"},
      {INSTALLER_ALREADY_RUNNING,
       "Le programme d'installation du pack __PRODUCT_DISPLAY_NAME__ est déjà en cours "
       "d'exécution.\nVeuillez attendre la fin de l'installation précédente"},
      {CLOSE_PRODUCT_TO_CONTINUE, "Fermez __PRODUCT_DISPLAY_NAME__ pour poursuivre l'installation"},
      {CANCEL, "Annuler"},
      {NO_INTERNET, "Vous devez être connecté à Internet pour télécharger le programme."},
      {INSTALL, "Installer"},
      {INSTALLATION_FOLDER, "Dossier d'installation :"},
      {INSTALLING_PERCENT, "Installation en cours, veuillez patienter (__PERCENT__% effectués)"},
      {INSTALLING, "Installation en cours, veuillez patienter\u2026"},
      {COPYING_FILES, "Copie des fichiers, veuillez patienter\u2026"},
      {WINDOW_TITLE, "Bienvenue dans le programme d'installation des logiciels {}"},
      {PRODUCT_VERSION, "Version __PRODUCT_VERSION__"},
      {LANGUAGE_NAME, "Français"},
      {NO, "Non"},
      {OK, "OK"},
      {UNSUPPORTED_PLATFORM,
       "Désolé, ce produit ne fonctionnera pas sur votre PC.\nL'installation nécessite une "
       "version __PLATFORM__ bits de Windows."},
      {TRY_AGAIN, "Réessayer"},
      {SELECT_FOLDER, "Sélectionner un dossier"},
      {SELECT_LANGUAGE, "Sélectionnez une langue :"},
      {INSTALLATION_SETTINGS, "Paramètres d'installation"},
      {SKIP, "Ignorer"},
      {CANCEL_INSTALLATION_QUESTION, "Annuler l'installation ?"},
      {SOMETHING_WENT_WRONG,
       "Un problème est survenu\nVeuillez réessayer ou contacter notre centre d'assistance."},
      {INSTALLATION_CANCELED,
       "Installation annulée\nVous avez arrêté l'installation, mais vous pouvez la relancer à "
       "tout moment."},
      {INSTALLATION_PAUSED,
       "Installation suspendue\nPour continuer, fermez __RETRY_PRODUCT__ et réessayez."},
      {UNINSTALL_PAUSED,
       "Désinstallation suspendue\nPour continuer, fermez __RETRY_PRODUCT__ et relancez le "
       "processus."},
      {FOLDER_NOT_FOUND,
       "Dossier introuvable\nVérifiez le chemin et vos droits d'écriture, puis réessayez."},
      {START, "Démarrer !"},
      {EULA_OK, "OK"},
      {BACK, "Retour"},
      {YES, "Oui"},
      {PLEASE_WAIT, "Veuillez patienter..."},
      {CLOSE_DIALOG_YES, "Oui"},
      {CONTINUE, "Continuer"},
      {NOT_ENOUGH_SPACE,
       "Espace insuffisant sur le disque. Libérez au moins __REQUIRED_SPACE__ Mo et réessayez"},
      {EULA_AGREEMENT_PREFIX, "En cliquant sur « Installer », vous acceptez les conditions du"},
      {LICENSE_AGREEMENT, "Contrat de licence"},
  };
}

// The user is addressed informally here ("musisz", "Twoim"), unlike in the German or French texts,
// so a translation made after those needs its tone adapted. As in Russian, LICENSE_AGREEMENT
// stands in the genitive, "Umowy licencyjnej", because it completes the prefix that ends in
// "warunki".
Texts PolishTexts() {
  // The quotation marks around "Zainstaluj" in the EULA prefix are typographic characters, not the
  // ASCII quote, and so need no backslash. Replacing either with a plain quote would end the
  // string literal unless it is escaped, as the English, Italian and Spanish lists do.
  return {
      {ACCEPT_EULA, "Akceptuję umowę EULA"},
      {ALMOST_DONE, "Prawie gotowe. Trwa przygotowywanie"},
      {INSTALLER_ALREADY_RUNNING,
       "Instalator pakietu __PRODUCT_DISPLAY_NAME__ jest już uruchomiony.\nPoczekaj na "
       "zakończenie poprzedniej instalacji"},
      {CLOSE_PRODUCT_TO_CONTINUE, "Zamknij __PRODUCT_DISPLAY_NAME__, aby kontynuować instalację"},
      {CANCEL, "Anuluj"},
      {NO_INTERNET, "Aby pobrać program, musisz mieć połączenie z internetem."},
      {INSTALL, "Zainstaluj"},
      {INSTALLATION_FOLDER, "Folder instalacji:"},
      {INSTALLING_PERCENT, "Trwa instalacja, proszę czekać (ukończono __PERCENT__%)"},
      {INSTALLING, "Trwa instalacja, proszę czekać\u2026"},
      {COPYING_FILES, "Kopiowanie plików, proszę czekać\u2026"},
      {WINDOW_TITLE, "Witamy w instalatorze oprogramowania {}"},
      {PRODUCT_VERSION, "Wersja __PRODUCT_VERSION__"},
      {LANGUAGE_NAME, "Polski"},
      {NO, "Nie"},
      {OK, "OK"},
      {UNSUPPORTED_PLATFORM,
       "Niestety ten produkt nie będzie działać na Twoim komputerze.\nInstalacja wymaga "
       "__PLATFORM__-bitowej wersji systemu Windows."},
      {TRY_AGAIN, "Spróbuj ponownie"},
      {SELECT_FOLDER, "Wybierz folder"},
      {SELECT_LANGUAGE, "Wybierz język:"},
      {INSTALLATION_SETTINGS, "Ustawienia instalacji"},
      {SKIP, "Pomiń"},
      {CANCEL_INSTALLATION_QUESTION, "Anulować instalację?"},
      {SOMETHING_WENT_WRONG,
       "Coś poszło nie tak\nSpróbuj ponownie lub skontaktuj się z naszym centrum pomocy."},
      {INSTALLATION_CANCELED,
       "Instalacja anulowana\nZatrzymano instalację, ale możesz ją wznowić w dowolnym momencie."},
      {INSTALLATION_PAUSED,
       "Instalacja wstrzymana\nAby kontynuować, zamknij __RETRY_PRODUCT__ i spróbuj ponownie."},
      {UNINSTALL_PAUSED,
       "Dezinstalacja wstrzymana\nAby kontynuować, zamknij __RETRY_PRODUCT__ i uruchom proces "
       "ponownie."},
      {FOLDER_NOT_FOUND,
       "Nie można znaleźć tego folderu\nSprawdź ścieżkę i uprawnienia do zapisu, a następnie "
       "spróbuj ponownie."},
      {START, "Start!"},
      {EULA_OK, "OK"},
      {BACK, "Wstecz"},
      {YES, "Tak"},
      {PLEASE_WAIT, "Proszę czekać..."},
      {CLOSE_DIALOG_YES, "Tak"},
      {CONTINUE, "Kontynuuj"},
      {NOT_ENOUGH_SPACE,
       "Za mało miejsca na dysku. Zwolnij co najmniej __REQUIRED_SPACE__ MB i spróbuj ponownie"},
      {EULA_AGREEMENT_PREFIX, "Klikając „Zainstaluj”, akceptujesz warunki"},
      {LICENSE_AGREEMENT, "Umowy licencyjnej"},
  };
}

// Word order differs from English, which is why whole sentences are translated and not pieces: in
// WINDOW_TITLE the "{}" comes first, and in CLOSE_PRODUCT_TO_CONTINUE the product name stands in
// the middle. Callers can therefore count on a placeholder's name but not on its position in the
// text.
Texts JapaneseTexts() {
  // Several texts are split into adjacent literals, which the compiler joins with nothing in
  // between. A blank at the end of a piece, as after __PRODUCT_DISPLAY_NAME__ or
  // __RETRY_PRODUCT__, is thus the only gap between the name and the words that follow. Rewrapping
  // a long line must keep it, while a break inside Japanese text must not add one.
  return {
      {ACCEPT_EULA, "EULA に同意します"},
      {ALMOST_DONE, "まもなく完了します。準備しています"},
      {INSTALLER_ALREADY_RUNNING,
       "バンドル __PRODUCT_DISPLAY_NAME__ "
       "のインストーラーは既に実行中です。\n前のインストールが完了するまでお待ちください"},
      {CLOSE_PRODUCT_TO_CONTINUE,
       "インストールを続行するには __PRODUCT_DISPLAY_NAME__ を閉じてください"},
      {CANCEL, "キャンセル"},
      {NO_INTERNET, "プログラムをダウンロードするにはインターネットに接続する必要があります。"},
      {INSTALL, "インストール"},
      {INSTALLATION_FOLDER, "インストール先フォルダー："},
      {INSTALLING_PERCENT, "インストールしています。お待ちください（__PERCENT__% 完了）"},
      {INSTALLING, "インストールしています。お待ちください\u2026"},
      {COPYING_FILES, "ファイルをコピーしています。お待ちください\u2026"},
      {WINDOW_TITLE, "{} ソフトウェア インストーラーへようこそ"},
      {PRODUCT_VERSION, "バージョン __PRODUCT_VERSION__"},
      {LANGUAGE_NAME, "日本語"},
      {NO, "いいえ"},
      {OK, "OK"},
      {UNSUPPORTED_PLATFORM,
       "申し訳ありません。この製品はお使いの PC では動作しません。\nインストールには "
       "__PLATFORM__ ビット版の Windows が必要です。"},
      {TRY_AGAIN, "再試行"},
      {SELECT_FOLDER, "フォルダーを選択"},
      {SELECT_LANGUAGE, "言語を選択してください："},
      {INSTALLATION_SETTINGS, "インストール設定"},
      {SKIP, "スキップ"},
      {CANCEL_INSTALLATION_QUESTION, "インストールをキャンセルしますか？"},
      {SOMETHING_WENT_WRONG,
       "問題が発生しました\nもう一度お試しいただくか、サポート センターにお問い合わせください。"},
      {INSTALLATION_CANCELED,
       "インストールはキャンセルされました\nインストールを中止しましたが、いつでも再開できます。"},
      {INSTALLATION_PAUSED,
       "インストールは一時停止中です\n続行するには、__RETRY_PRODUCT__ "
       "を閉じてからもう一度お試しください。"},
      {UNINSTALL_PAUSED,
       "アンインストールは一時停止中です\n続行するには、__RETRY_PRODUCT__ "
       "を閉じてから処理を再開してください。"},
      {FOLDER_NOT_FOUND,
       "このフォルダーが見つかりません\nパスと書き込み権限を確認して、もう一度お試しください。"},
      {START, "開始！"},
      {EULA_OK, "OK"},
      {BACK, "戻る"},
      {YES, "はい"},
      {PLEASE_WAIT, "お待ちください..."},
      {CLOSE_DIALOG_YES, "はい"},
      {CONTINUE, "続行"},
      {NOT_ENOUGH_SPACE,
       "ドライブの空き容量が不足しています。__REQUIRED_SPACE__ MB "
       "以上の空き容量を確保してから、もう一度お試しください"},
      {EULA_AGREEMENT_PREFIX,
       "「インストール」をクリックすると、次の条件に同意したことになります："},
      {LICENSE_AGREEMENT, "使用許諾契約"},
  };
}

// The tone is informal ("devi", "Riprova"), so new entries should use the same form. WINDOW_TITLE
// ends with the "{}", which means that the maker word closes the sentence and any word added after
// it would change what the title says.
Texts ItalianTexts() {
  // The "\n" in messages such as INSTALLATION_PAUSED parts a short first line, "Installazione in
  // pausa", from the advice below it. It is a real newline character within one string, so code
  // that shows or splits these texts gets both parts under a single key, and a translation should
  // keep the break in the same place.
  return {
      {ACCEPT_EULA, "Accetto l'EULA"},
      {ALMOST_DONE, "Quasi fatto. Preparazione in corso"},
      {INSTALLER_ALREADY_RUNNING,
       "Il programma di installazione del pacchetto __PRODUCT_DISPLAY_NAME__ è già in "
       "esecuzione.\nAttendi il completamento dell'installazione precedente"},
      {CLOSE_PRODUCT_TO_CONTINUE, "Chiudi __PRODUCT_DISPLAY_NAME__ per continuare l'installazione"},
      {CANCEL, "Annulla"},
      {NO_INTERNET, "Per scaricare il programma devi essere connesso a Internet."},
      {INSTALL, "Installa"},
      {INSTALLATION_FOLDER, "Cartella di installazione:"},
      {INSTALLING_PERCENT, "Installazione in corso, attendi (__PERCENT__% completato)"},
      {INSTALLING, "Installazione in corso, attendi\u2026"},
      {COPYING_FILES, "Copia dei file in corso, attendi\u2026"},
      {WINDOW_TITLE, "Benvenuto nel programma di installazione del software {}"},
      {PRODUCT_VERSION, "Versione __PRODUCT_VERSION__"},
      {LANGUAGE_NAME, "Italiano"},
      {NO, "No"},
      {OK, "OK"},
      {UNSUPPORTED_PLATFORM,
       "Questo prodotto non funziona sul tuo PC.\nL'installazione richiede una versione di "
       "Windows a __PLATFORM__ bit."},
      {TRY_AGAIN, "Riprova"},
      {SELECT_FOLDER, "Seleziona cartella"},
      {SELECT_LANGUAGE, "Seleziona una lingua:"},
      {INSTALLATION_SETTINGS, "Impostazioni di installazione"},
      {SKIP, "Salta"},
      {CANCEL_INSTALLATION_QUESTION, "Annullare l'installazione?"},
      {SOMETHING_WENT_WRONG,
       "Si è verificato un problema\nRiprova o contatta il nostro centro assistenza."},
      {INSTALLATION_CANCELED,
       "Installazione annullata\nHai interrotto l'installazione, ma puoi riavviarla in qualsiasi "
       "momento."},
      {INSTALLATION_PAUSED,
       "Installazione in pausa\nPer continuare, chiudi __RETRY_PRODUCT__ e riprova."},
      {UNINSTALL_PAUSED,
       "Disinstallazione in pausa\nPer continuare, chiudi __RETRY_PRODUCT__ e riavvia il "
       "processo."},
      {FOLDER_NOT_FOUND,
       "Impossibile trovare questa cartella\nControlla il percorso e i permessi di scrittura, "
       "quindi riprova."},
      {START, "Inizia!"},
      {EULA_OK, "OK"},
      {BACK, "Indietro"},
      {YES, "Sì"},
      {CLOSE_DIALOG_YES, "Sì"},
      {CONTINUE, "Continua"},
      {NOT_ENOUGH_SPACE,
       "Spazio insufficiente sull'unità. Libera almeno __REQUIRED_SPACE__ MB e riprova"},
      {EULA_AGREEMENT_PREFIX, "Facendo clic su \"Installa\", accetti i termini del"},
      {LICENSE_AGREEMENT, "Contratto di licenza"},
  };
}

// The only Spanish entry, so system languages such as "es-MX" are also given es-ES through the
// shared part "es". The user is addressed formally ("Espere", "Cierre"). Questions and
// exclamations need their opening sign as well, as in "¿Cancelar la instalación?" and "¡Empezar!".
Texts SpanishTexts() {
  // OK is translated as "Aceptar", so a button's text cannot be used to tell which button it is.
  // Code has to compare keys, not texts: in English the same key gives "OK", and in Turkish
  // "Tamam".
  return {
      {ACCEPT_EULA, "Acepto el CLUF"},
      {ALMOST_DONE, "Casi listo. Preparándolo todo"},
      {INSTALLER_ALREADY_RUNNING,
       "El instalador del paquete __PRODUCT_DISPLAY_NAME__ ya se está ejecutando.\nEspere a que "
       "termine la instalación anterior"},
      {CLOSE_PRODUCT_TO_CONTINUE,
       "Cierre __PRODUCT_DISPLAY_NAME__ para continuar con la instalación"},
      {CANCEL, "Cancelar"},
      {NO_INTERNET, "Debe estar conectado a Internet para descargar el programa."},
      {INSTALL, "Instalar"},
      {INSTALLATION_FOLDER, "Carpeta de instalación:"},
      {INSTALLING_PERCENT, "Instalando, espere (__PERCENT__% completado)"},
      {INSTALLING, "Instalando, espere\u2026"},
      {COPYING_FILES, "Copiando archivos, espere\u2026"},
      {WINDOW_TITLE, "Bienvenido al instalador de software de {}"},
      {PRODUCT_VERSION, "Versión __PRODUCT_VERSION__"},
      {LANGUAGE_NAME, "Español"},
      {NO, "No"},
      {OK, "Aceptar"},
      {UNSUPPORTED_PLATFORM,
       "Lo sentimos, este producto no funcionará en su PC.\nLa instalación requiere una versión "
       "de Windows de __PLATFORM__ bits."},
      {TRY_AGAIN, "Reintentar"},
      {SELECT_FOLDER, "Seleccionar carpeta"},
      {SELECT_LANGUAGE, "Seleccione un idioma:"},
      {INSTALLATION_SETTINGS, "Configuración de la instalación"},
      {SKIP, "Omitir"},
      {CANCEL_INSTALLATION_QUESTION, "¿Cancelar la instalación?"},
      {SOMETHING_WENT_WRONG,
       "Algo salió mal\nVuelva a intentarlo o póngase en contacto con nuestro centro de soporte."},
      {INSTALLATION_CANCELED,
       "Instalación cancelada\nHa detenido la instalación, pero puede reiniciarla en cualquier "
       "momento."},
      {INSTALLATION_PAUSED,
       "Instalación en pausa\nPara continuar, cierre __RETRY_PRODUCT__ y vuelva a intentarlo."},
      {UNINSTALL_PAUSED,
       "Desinstalación en pausa\nPara continuar, cierre __RETRY_PRODUCT__ y reinicie el "
       "proceso."},
      {FOLDER_NOT_FOUND,
       "No se encontró esta carpeta\nCompruebe la ruta y sus permisos de escritura y vuelva a "
       "intentarlo."},
      {START, "¡Empezar!"},
      {EULA_OK, "Aceptar"},
      {BACK, "Atrás"},
      {YES, "Sí"},
      {PLEASE_WAIT, "Espere..."},
      {CLOSE_DIALOG_YES, "Sí"},
      {CONTINUE, "Continuar"},
      {NOT_ENOUGH_SPACE,
       "No hay suficiente espacio en la unidad. Libere al menos __REQUIRED_SPACE__ MB y vuelva a "
       "intentarlo"},
      {EULA_AGREEMENT_PREFIX, "Al hacer clic en \"Instalar\", acepta los términos del"},
      {LICENSE_AGREEMENT, "Contrato de licencia"},
  };
}

// Formal address ("U", "uw") runs through the texts. The EULA prefix ends in "de", the article
// that fits "Licentieovereenkomst", so replacing the noun in LICENSE_AGREEMENT can require another
// article in the entry above it.
Texts DutchTexts() {
  // __PLATFORM__ is joined to "-bits" by a hyphen that belongs to the text, so 64 gives "64-bits
  // versie". Replacement has to match the placeholder alone, underscores included, and leave its
  // neighbours untouched, because other locales have a space or nothing at that spot.
  return {
      {ACCEPT_EULA, "Ik ga akkoord met de EULA"},
      {ALMOST_DONE, "Bijna klaar. Alles wordt voorbereid"},
      {INSTALLER_ALREADY_RUNNING,
       "Het installatieprogramma voor bundel __PRODUCT_DISPLAY_NAME__ wordt al uitgevoerd.\nWacht "
       "tot de vorige installatie is voltooid"},
      {CLOSE_PRODUCT_TO_CONTINUE,
       "Sluit __PRODUCT_DISPLAY_NAME__ om de installatie voort te zetten"},
      {CANCEL, "Annuleren"},
      {NO_INTERNET, "U moet verbonden zijn met internet om het programma te downloaden."},
      {INSTALL, "Installeren"},
      {INSTALLATION_FOLDER, "Installatiemap:"},
      {INSTALLING_PERCENT, "Bezig met installeren, even geduld (__PERCENT__% voltooid)"},
      {INSTALLING, "Bezig met installeren, even geduld\u2026"},
      {COPYING_FILES, "Bestanden kopiëren, even geduld\u2026"},
      {WINDOW_TITLE, "Welkom bij het {} software-installatieprogramma"},
      {PRODUCT_VERSION, "Versie __PRODUCT_VERSION__"},
      {LANGUAGE_NAME, "Nederlands"},
      {NO, "Nee"},
      {OK, "OK"},
      {UNSUPPORTED_PLATFORM,
       "Helaas werkt dit product niet op uw pc.\nVoor de installatie is een __PLATFORM__-bits "
       "versie van Windows vereist."},
      {TRY_AGAIN, "Opnieuw proberen"},
      {SELECT_FOLDER, "Map selecteren"},
      {SELECT_LANGUAGE, "Selecteer een taal:"},
      {INSTALLATION_SETTINGS, "Installatie-instellingen"},
      {SKIP, "Overslaan"},
      {CANCEL_INSTALLATION_QUESTION, "Installatie annuleren?"},
      {SOMETHING_WENT_WRONG,
       "Er is iets misgegaan\nProbeer het opnieuw of neem contact op met ons supportcentrum."},
      {INSTALLATION_CANCELED,
       "Installatie geannuleerd\nU hebt de installatie gestopt, maar u kunt deze op elk moment "
       "opnieuw starten."},
      {INSTALLATION_PAUSED,
       "Installatie gepauzeerd\nSluit __RETRY_PRODUCT__ en probeer het opnieuw om door te gaan."},
      {UNINSTALL_PAUSED,
       "Verwijderen gepauzeerd\nSluit __RETRY_PRODUCT__ en start het proces opnieuw om door te "
       "gaan."},
      {FOLDER_NOT_FOUND,
       "Kan deze map niet vinden\nControleer het pad en uw schrijfrechten en probeer het "
       "opnieuw."},
      {START, "Start!"},
      {EULA_OK, "OK"},
      {BACK, "Terug"},
      {YES, "Ja"},
      {PLEASE_WAIT, "Even geduld..."},
      {CLOSE_DIALOG_YES, "Ja"},
      {CONTINUE, "Doorgaan"},
      {NOT_ENOUGH_SPACE,
       "Er is niet genoeg ruimte op het station. Maak ten minste __REQUIRED_SPACE__ MB vrij en "
       "probeer het opnieuw"},
      {EULA_AGREEMENT_PREFIX,
       "Door op \"Installeren\" te klikken, gaat u akkoord met de voorwaarden van de"},
      {LICENSE_AGREEMENT, "Licentieovereenkomst"},
  };
}

// Turkish marks case with endings that depend on the sounds of the word, which cannot be chosen
// before the product name is known. The texts therefore follow the placeholder with "uygulamasını"
// and let that noun carry the ending, so any name fits in unchanged. A shorter wording without the
// noun would lose this.
Texts TurkishTexts() {
  // The percent sign goes before the number in Turkish: with 40 inserted, INSTALLING_PERCENT reads
  // "(%40 tamamlandı)". This is why the sign is part of each translation; a caller that appended
  // its own would put it on the wrong side here and double it.
  return {
      {ACCEPT_EULA, "EULA'yı kabul ediyorum"},
      {ALMOST_DONE, "Neredeyse bitti. Her şey hazırlanıyor"},
      {INSTALLER_ALREADY_RUNNING,
       "__PRODUCT_DISPLAY_NAME__ paketinin yükleyicisi zaten çalışıyor.\nLütfen önceki "
       "yüklemenin tamamlanmasını bekleyin"},
      {CLOSE_PRODUCT_TO_CONTINUE,
       "Yüklemeye devam etmek için __PRODUCT_DISPLAY_NAME__ uygulamasını kapatın"},
      {CANCEL, "İptal"},
      {NO_INTERNET, "Programı indirmek için İnternet'e bağlı olmanız gerekir."},
      {INSTALL, "Yükle"},
      {INSTALLATION_FOLDER, "Yükleme klasörü:"},
      {INSTALLING_PERCENT, "Yükleniyor, lütfen bekleyin (%__PERCENT__ tamamlandı)"},
      {INSTALLING, "Yükleniyor, lütfen bekleyin\u2026"},
      {COPYING_FILES, "Dosyalar kopyalanıyor, lütfen bekleyin\u2026"},
      {WINDOW_TITLE, "{} Yazılım Yükleyicisine hoş geldiniz"},
      {PRODUCT_VERSION, "Sürüm __PRODUCT_VERSION__"},
      {LANGUAGE_NAME, "Türkçe"},
      {NO, "Hayır"},
      {OK, "Tamam"},
      {UNSUPPORTED_PLATFORM,
       "Üzgünüz, bu ürün bilgisayarınızda çalışmayacak.\nYükleme için Windows'un __PLATFORM__ "
       "bit sürümü gerekir."},
      {TRY_AGAIN, "Tekrar Dene"},
      {SELECT_FOLDER, "Klasör seç"},
      {SELECT_LANGUAGE, "Bir dil seçin:"},
      {INSTALLATION_SETTINGS, "Yükleme ayarları"},
      {SKIP, "Atla"},
      {CANCEL_INSTALLATION_QUESTION, "Yükleme iptal edilsin mi?"},
      {SOMETHING_WENT_WRONG,
       "Bir sorun oluştu\nLütfen tekrar deneyin veya Destek Merkezimize başvurun."},
      {INSTALLATION_CANCELED,
       "Yükleme iptal edildi\nYüklemeyi durdurdunuz, ancak istediğiniz zaman yeniden "
       "başlatabilirsiniz."},
      {INSTALLATION_PAUSED,
       "Yükleme duraklatıldı\nDevam etmek için __RETRY_PRODUCT__ uygulamasını kapatıp tekrar "
       "deneyin."},
      {UNINSTALL_PAUSED,
       "Kaldırma duraklatıldı\nDevam etmek için __RETRY_PRODUCT__ uygulamasını kapatıp işlemi "
       "yeniden başlatın."},
      {FOLDER_NOT_FOUND,
       "Bu klasör bulunamadı\nYolu ve yazma izninizi kontrol edip tekrar deneyin."},
      {START, "Başlat!"},
      {EULA_OK, "Tamam"},
      {BACK, "Geri"},
      {YES, "Evet"},
      {PLEASE_WAIT, "Lütfen bekleyin..."},
      {CLOSE_DIALOG_YES, "Evet"},
      {CONTINUE, "Devam"},
      {NOT_ENOUGH_SPACE,
       "Sürücüde yeterli alan yok. Lütfen en az __REQUIRED_SPACE__ MB yer açıp tekrar deneyin"},
      {EULA_AGREEMENT_PREFIX,
       "\"Yükle\" düğmesine tıklayarak şu belgenin koşullarını kabul edersiniz:"},
      {LICENSE_AGREEMENT, "Lisans sözleşmesi"},
  };
}

// As the only Portuguese locale it also serves "pt-PT": that code is not in the table, so
// DefaultLocaleFor picks the first one with the language part "pt", which is pt-BR. LANGUAGE_NAME
// names the Brazilian variant explicitly, so users can see which one they are getting.
Texts BrazilianPortugueseTexts() {
  // Articles are written out before the placeholders, as in "Feche o __PRODUCT_DISPLAY_NAME__" and
  // "da {}". They assume a masculine product name and a feminine maker word, so a change of the
  // maker word may call for a new article in WINDOW_TITLE.
  return {
      {ACCEPT_EULA, "Aceito o EULA"},
      {ALMOST_DONE, "Quase pronto. Preparando tudo"},
      {INSTALLER_ALREADY_RUNNING,
       "O instalador do pacote __PRODUCT_DISPLAY_NAME__ já está em execução.\nAguarde a "
       "conclusão da instalação anterior"},
      {CLOSE_PRODUCT_TO_CONTINUE, "Feche o __PRODUCT_DISPLAY_NAME__ para continuar a instalação"},
      {CANCEL, "Cancelar"},
      {NO_INTERNET, "Você precisa estar conectado à Internet para baixar o programa."},
      {INSTALL, "Instalar"},
      {INSTALLATION_FOLDER, "Pasta de instalação:"},
      {INSTALLING_PERCENT, "Instalando, aguarde (__PERCENT__% concluído)"},
      {INSTALLING, "Instalando, aguarde\u2026"},
      {COPYING_FILES, "Copiando arquivos, aguarde\u2026"},
      {WINDOW_TITLE, "Bem-vindo ao instalador de software da {}"},
      {PRODUCT_VERSION, "Versão __PRODUCT_VERSION__"},
      {LANGUAGE_NAME, "Português Brasileiro"},
      {NO, "Não"},
      {OK, "OK"},
      {UNSUPPORTED_PLATFORM,
       "Este produto não funcionará no seu PC.\nA instalação requer uma versão de __PLATFORM__ "
       "bits do Windows."},
      {TRY_AGAIN, "Tentar novamente"},
      {SELECT_FOLDER, "Selecionar pasta"},
      {SELECT_LANGUAGE, "Selecione um idioma:"},
      {INSTALLATION_SETTINGS, "Configurações de instalação"},
      {SKIP, "Pular"},
      {CANCEL_INSTALLATION_QUESTION, "Cancelar a instalação?"},
      {SOMETHING_WENT_WRONG,
       "Algo deu errado\nTente novamente ou entre em contato com nossa Central de Suporte."},
      {INSTALLATION_CANCELED,
       "Instalação cancelada\nVocê interrompeu a instalação, mas pode reiniciá-la a qualquer "
       "momento."},
      {INSTALLATION_PAUSED,
       "Instalação pausada\nPara continuar, feche o __RETRY_PRODUCT__ e tente novamente."},
      {UNINSTALL_PAUSED,
       "Desinstalação pausada\nPara continuar, feche o __RETRY_PRODUCT__ e reinicie o processo."},
      {FOLDER_NOT_FOUND,
       "Não foi possível encontrar esta pasta\nVerifique o caminho e sua permissão de gravação e "
       "tente novamente."},
      {START, "Iniciar!"},
      {EULA_OK, "OK"},
      {BACK, "Voltar"},
      {YES, "Sim"},
      {PLEASE_WAIT, "Aguarde..."},
      {CLOSE_DIALOG_YES, "Sim"},
      {CONTINUE, "Continuar"},
      {NOT_ENOUGH_SPACE,
       "Não há espaço suficiente na unidade. Libere pelo menos __REQUIRED_SPACE__ MB e tente "
       "novamente"},
      {EULA_AGREEMENT_PREFIX, "Ao clicar em \"Instalar\", você concorda com os termos do"},
      {LICENSE_AGREEMENT, "Contrato de licença"},
  };
}

// Shares the language part "zh" with zh-TW, and the byte order of the codes decides between them:
// "zh-CN" sorts before "zh-TW" because C comes before T. A system language such as "zh-HK", which
// has no entry of its own, therefore gets these simplified texts, while "zh-TW" itself matches
// exactly.
Texts SimplifiedChineseTexts() {
  return {
      {ACCEPT_EULA, "我接受最终用户许可协议"},
      {ALMOST_DONE, "即将完成。正在做最后准备"},
      {INSTALLER_ALREADY_RUNNING,
       "捆绑包 __PRODUCT_DISPLAY_NAME__ 的安装程序已在运行。\n请等待上一次安装完成"},
      {CLOSE_PRODUCT_TO_CONTINUE, "请关闭 __PRODUCT_DISPLAY_NAME__ 以继续安装"},
      {CANCEL, "取消"},
      {NO_INTERNET, "您需要连接到互联网才能下载该程序。"},
      {INSTALL, "安装"},
      {INSTALLATION_FOLDER, "安装文件夹："},
      {INSTALLING_PERCENT, "正在安装，请稍候（已完成 __PERCENT__%）"},
      {INSTALLING, "正在安装，请稍候\u2026"},
      {COPYING_FILES, "正在复制文件，请稍候\u2026"},
      {WINDOW_TITLE, "欢迎使用 {} 软件安装程序"},
      {PRODUCT_VERSION, "版本 __PRODUCT_VERSION__"},
      {LANGUAGE_NAME, "简体中文"},
      {NO, "否"},
      {OK, "确定"},
      {UNSUPPORTED_PLATFORM,
       "抱歉，此产品无法在您的电脑上运行。\n安装需要 __PLATFORM__ 位版本的 Windows。"},
      {TRY_AGAIN, "重试"},
      {SELECT_FOLDER, "选择文件夹"},
      {SELECT_LANGUAGE, "选择语言："},
      {INSTALLATION_SETTINGS, "安装设置"},
      {SKIP, "跳过"},
      {CANCEL_INSTALLATION_QUESTION, "要取消安装吗？"},
      {SOMETHING_WENT_WRONG, "出现问题\n请重试或联系我们的支持中心。"},
      {INSTALLATION_CANCELED, "安装已取消\n您已停止安装，但可以随时重新开始。"},
      {INSTALLATION_PAUSED, "安装已暂停\n要继续，请关闭 __RETRY_PRODUCT__ 并重试。"},
      {UNINSTALL_PAUSED, "卸载已暂停\n要继续，请关闭 __RETRY_PRODUCT__ 并重新启动该过程。"},
      {FOLDER_NOT_FOUND, "找不到此文件夹\n请检查路径并确保您拥有写入权限，然后重试。"},
      {START, "开始！"},
      {EULA_OK, "确定"},
      {BACK, "返回"},
      {YES, "是"},
      {PLEASE_WAIT, "请稍候..."},
      {CLOSE_DIALOG_YES, "是"},
      {CONTINUE, "继续"},
      {NOT_ENOUGH_SPACE, "驱动器空间不足。请至少释放 __REQUIRED_SPACE__ MB 空间后重试"},
      {EULA_AGREEMENT_PREFIX, "点击“安装”即表示您同意以下条款："},
      {LICENSE_AGREEMENT, "许可协议"},
  };
}

// Korean particles depend on the last sound of the word before them, which is unknown until the
// product name is inserted. CLOSE_PRODUCT_TO_CONTINUE and the two paused messages therefore write
// both forms, "을(를)", directly after the placeholder. The brackets are normal usage and not a
// leftover to tidy up.
Texts KoreanTexts() {
  // Placeholders touch the following characters in several entries: 500 for __REQUIRED_SPACE__
  // gives "500MB", and 64 for __PLATFORM__ gives "64비트". A replacement that looked for a blank
  // around the name would miss them, so the closing underscores are what marks the end of a
  // placeholder.
  return {
      {ACCEPT_EULA, "EULA에 동의합니다"},
      {ALMOST_DONE, "거의 완료되었습니다. 모든 것을 준비하는 중"},
      {INSTALLER_ALREADY_RUNNING,
       "번들 __PRODUCT_DISPLAY_NAME__의 설치 프로그램이 이미 실행 중입니다.\n이전 설치가 "
       "완료될 때까지 기다려 주세요"},
      {CLOSE_PRODUCT_TO_CONTINUE, "설치를 계속하려면 __PRODUCT_DISPLAY_NAME__을(를) 닫으세요"},
      {CANCEL, "취소"},
      {NO_INTERNET, "프로그램을 다운로드하려면 인터넷에 연결되어 있어야 합니다."},
      {INSTALL, "설치"},
      {INSTALLATION_FOLDER, "설치 폴더:"},
      {INSTALLING_PERCENT, "설치 중입니다. 잠시 기다려 주세요(__PERCENT__% 완료)"},
      {INSTALLING, "설치 중입니다. 잠시 기다려 주세요\u2026"},
      {COPYING_FILES, "파일을 복사하는 중입니다. 잠시 기다려 주세요\u2026"},
      {WINDOW_TITLE, "{} 소프트웨어 설치 프로그램에 오신 것을 환영합니다"},
      {PRODUCT_VERSION, "버전 __PRODUCT_VERSION__"},
      {LANGUAGE_NAME, "한국어"},
      {NO, "아니요"},
      {OK, "확인"},
      {UNSUPPORTED_PLATFORM,
       "죄송합니다. 이 제품은 사용자의 PC에서 작동하지 않습니다.\n설치하려면 __PLATFORM__비트 "
       "버전의 Windows가 필요합니다."},
      {TRY_AGAIN, "다시 시도"},
      {SELECT_FOLDER, "폴더 선택"},
      {SELECT_LANGUAGE, "언어 선택:"},
      {INSTALLATION_SETTINGS, "설치 설정"},
      {SKIP, "건너뛰기"},
      {CANCEL_INSTALLATION_QUESTION, "설치를 취소하시겠습니까?"},
      {SOMETHING_WENT_WRONG, "문제가 발생했습니다\n다시 시도하거나 고객 지원 센터에 문의하세요."},
      {INSTALLATION_CANCELED,
       "설치가 취소되었습니다\n설치를 중지했지만 언제든지 다시 시작할 수 있습니다."},
      {INSTALLATION_PAUSED,
       "설치가 일시 중지되었습니다\n계속하려면 __RETRY_PRODUCT__을(를) 닫고 다시 시도하세요."},
      {UNINSTALL_PAUSED,
       "제거가 일시 중지되었습니다\n계속하려면 __RETRY_PRODUCT__을(를) 닫고 프로세스를 다시 "
       "시작하세요."},
      {FOLDER_NOT_FOUND,
       "이 폴더를 찾을 수 없습니다\n경로와 쓰기 권한을 확인한 후 다시 시도하세요."},
      {START, "시작!"},
      {EULA_OK, "확인"},
      {BACK, "뒤로"},
      {YES, "예"},
      {PLEASE_WAIT, "잠시 기다려 주세요..."},
      {CLOSE_DIALOG_YES, "예"},
      {CONTINUE, "계속"},
      {NOT_ENOUGH_SPACE,
       "드라이브 공간이 부족합니다. __REQUIRED_SPACE__MB 이상의 공간을 확보한 후 다시 "
       "시도하세요"},
      {EULA_AGREEMENT_PREFIX, "\"설치\"를 클릭하면 다음 약관에 동의하는 것입니다:"},
      {LICENSE_AGREEMENT, "라이선스 계약"},
  };
}

// More than a change of script from the simplified list: the vocabulary differs too, for example
// "程式" for program where that list has "程序". For this reason the texts are kept as a list of their
// own and cannot be produced by converting characters one by one.
Texts TraditionalChineseTexts() {
  // LANGUAGE_NAME is written in the language itself, "繁體中文", as in every locale here, so that
  // users can recognize their own language in a selection whatever language is active. It must not
  // be translated into another locale's words.
  return {
      {ACCEPT_EULA, "我接受使用者授權合約"},
      {ALMOST_DONE, "即將完成。正在做最後準備"},
      {INSTALLER_ALREADY_RUNNING,
       "套件組合 __PRODUCT_DISPLAY_NAME__ 的安裝程式已在執行。\n請等候上一次安裝完成"},
      {CLOSE_PRODUCT_TO_CONTINUE, "請關閉 __PRODUCT_DISPLAY_NAME__ 以繼續安裝"},
      {CANCEL, "取消"},
      {NO_INTERNET, "您必須連線到網際網路才能下載此程式。"},
      {INSTALL, "安裝"},
      {INSTALLATION_FOLDER, "安裝資料夾："},
      {INSTALLING_PERCENT, "正在安裝，請稍候（已完成 __PERCENT__%）"},
      {INSTALLING, "正在安裝，請稍候\u2026"},
      {COPYING_FILES, "正在複製檔案，請稍候\u2026"},
      {WINDOW_TITLE, "歡迎使用 {} 軟體安裝程式"},
      {PRODUCT_VERSION, "版本 __PRODUCT_VERSION__"},
      {LANGUAGE_NAME, "繁體中文"},
      {NO, "否"},
      {OK, "確定"},
      {UNSUPPORTED_PLATFORM,
       "很抱歉，此產品無法在您的電腦上執行。\n安裝需要 __PLATFORM__ 位元版本的 Windows。"},
      {TRY_AGAIN, "重試"},
      {SELECT_FOLDER, "選取資料夾"},
      {SELECT_LANGUAGE, "選取語言："},
      {INSTALLATION_SETTINGS, "安裝設定"},
      {SKIP, "略過"},
      {CANCEL_INSTALLATION_QUESTION, "要取消安裝嗎？"},
      {SOMETHING_WENT_WRONG, "發生錯誤\n請再試一次，或聯絡我們的支援中心。"},
      {INSTALLATION_CANCELED, "安裝已取消\n您已停止安裝，但可以隨時重新開始。"},
      {INSTALLATION_PAUSED, "安裝已暫停\n若要繼續，請關閉 __RETRY_PRODUCT__ 並再試一次。"},
      {UNINSTALL_PAUSED, "解除安裝已暫停\n若要繼續，請關閉 __RETRY_PRODUCT__ 並重新啟動程序。"},
      {FOLDER_NOT_FOUND, "找不到此資料夾\n請檢查路徑並確認您具有寫入權限，然後再試一次。"},
      {START, "開始！"},
      {EULA_OK, "確定"},
      {BACK, "返回"},
      {YES, "是"},
      {PLEASE_WAIT, "請稍候..."},
      {CLOSE_DIALOG_YES, "是"},
      {CONTINUE, "繼續"},
      {NOT_ENOUGH_SPACE, "磁碟機空間不足。請至少釋放 __REQUIRED_SPACE__ MB 空間，然後再試一次"},
      {EULA_AGREEMENT_PREFIX, "按一下「安裝」即表示您同意下列條款："},
      {LICENSE_AGREEMENT, "授權合約"},
  };
}

// A pattern that fmt refuses keeps its text with the maker word put in by hand, so that a slip in a
// translation can never stop the program.
std::string FormatWindowTitle(const std::string& pattern) {
  // Catching format_error here keeps one faulty pattern from ending the construction of the whole
  // table, since the exception would otherwise travel up through ToLocaleMap and BuildDictionary
  // to the first caller that asked for a text.
  try {
    // fmt::runtime is needed because the pattern is only known at run time, so fmt cannot check it
    // during compilation and reports errors by throwing. A pattern without "{}" is no error: fmt
    // ignores the unused argument and returns the text as it stands.
    return fmt::format(fmt::runtime(pattern), kMakerWord);
  } catch (const fmt::format_error&) {
    // Works on a copy because the pattern is a constant reference to the caller's text.
    std::string title = pattern;
    // The 2 is the length of "{}". Only the first pair is replaced: "{} {}" is refused by fmt, as
    // there is no second argument, and comes out as the maker word followed by " {}". If the text
    // has no complete pair, as in "Setup {", find returns npos and the pattern stays unchanged.
    if (auto at = title.find("{}"); at != std::string::npos) title.replace(at, 2, kMakerWord);
    return title;
  }
}

// Takes the list by value so that its strings can be moved into the map without touching anything
// the caller still holds. A key missing from the list is also missing from the result and not
// stored as an empty text, with the repeated keys as the one exception, since they are added from
// their sources.
std::map<TranslaterText, std::string> ToLocaleMap(Texts texts) {
  std::map<TranslaterText, std::string> locale;
  // The reference must not be const, or std::move in the body would quietly copy each string.
  for (auto& [key, text] : texts) {
    // Assigning through operator[] means that a key listed twice keeps its last text. WINDOW_TITLE
    // is the one key whose text is formatted; running the others through fmt as well would make a
    // stray brace in any of them an error.
    locale[key] = key == WINDOW_TITLE ? FormatWindowTitle(text) : std::move(text);
  }
  // Has to follow the first loop, because it reads texts that loop stores. Among the pairs no
  // source is itself a target, so their order does not matter; a chain, with one pair reading what
  // another writes, would make it matter. A text listed directly under a target key is overwritten
  // here whenever the source exists.
  for (const auto& [key, source] : kRepeatedTexts) {
    // Uses find and not operator[], which would create an empty source entry when the text is
    // missing. In that case the target is left out too, and both keys are treated as missing
    // texts. The string is copied because the source key still needs it, and adding the new key
    // does not disturb the iterator, as std::map keeps iterators valid on insertion.
    if (auto found = locale.find(source); found != locale.end()) locale[key] = found->second;
  }
  return locale;
}

// Adding a locale takes a new list function and a row in this table, and the header's count of 14
// then needs to follow. The code must have the form "xx-YY" with a hyphen, because
// DefaultLocaleFor compares it with system languages written that way and cuts it at the first
// "-".
TranslaterDictionary BuildDictionary() {
  // Holds function pointers, not finished lists, so the texts of a locale come into being only
  // when the loop reaches its row. The rows are not in the order that GetLocales promises, which
  // starts with "de-DE", so nothing should rely on the position of a row.
  const std::pair<const char*, Texts (*)()> locales[] = {
      {"en-US", EnglishTexts},
      {"ru-RU", RussianTexts},
      {"de-DE", GermanTexts},
      {"fr-FR", FrenchTexts},
      {"pl-PL", PolishTexts},
      {"ja-JP", JapaneseTexts},
      {"it-IT", ItalianTexts},
      {"es-ES", SpanishTexts},
      {"nl-NL", DutchTexts},
      {"tr-TR", TurkishTexts},
      {"pt-BR", BrazilianPortugueseTexts},
      {"zh-CN", SimplifiedChineseTexts},
      {"ko-KR", KoreanTexts},
      {"zh-TW", TraditionalChineseTexts},
  };
  TranslaterDictionary dictionary;
  // Each list function is called exactly once per build, and its result goes straight into the
  // parameter of ToLocaleMap. The temporary list is gone again after each round, so at no time are
  // all the raw lists held next to the finished table.
  for (const auto& [code, texts] : locales) dictionary.emplace(code, ToLocaleMap(texts()));
  return dictionary;
}

}  // namespace

// The single way to the table from outside, as all the helpers above sit in the unnamed namespace.
// The result is constant and shared by all callers, so changes such as filling in placeholders
// have to be made on a copy of the text.
const TranslaterDictionary& GetTranslaterDictionary() {
  // A static local is initialized on the first call, and the language guarantees that this happens
  // once: threads arriving meanwhile wait until the table is complete. Afterwards it is only read,
  // so no lock is needed. Because it is not built at program start, code that runs during the
  // initialization of other static objects can already use it.
  static const TranslaterDictionary dictionary = BuildDictionary();
  // The reference stays valid until static objects are destroyed at program exit, so callers may
  // keep it, but should not use it from destructors that run after that.
  return dictionary;
}

}  // namespace Orvane
