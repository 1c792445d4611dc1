#pragma once

// The installer's own texts and file names, byte for byte, in one place.
namespace InstallerTexts {

inline constexpr char kHelp[] =
    "Setupgauge Help...\n"
    "\t-h\t\tHelp\n"
    "\t-s\t\tSilent\n"
    "\t-f <file>\tFile\n"
    "\t-eulaonly\tDisplay EULA Only\n"
    "\t-eulaaccepted\tAccept the EULA, Don't Dispaly EULA\n";

inline constexpr char kScriptRequired[] = "Error:  Script File Required (-f /some/File.sh)\n";
inline constexpr char kEulaNotFound[] = "Warning:  EULA not found\n";
inline constexpr char kEulaNotAccepted[] = "Error:  EULA not accepted\n";
inline constexpr char kDisplayEula[] = "Display EULA: %s\n";

inline constexpr char kDialogTitle[] = "License Agreement";
inline constexpr char kAcceptButton[] = "Accept";
inline constexpr char kProgressTitle[] = "Installing...";
inline constexpr char kProgressButton[] = "Ok";
inline constexpr char kFinishedButton[] = "OK";

// Every file is named relative to the directory the installer is started in.
inline constexpr char kDefaultScript[] = "./installer";
inline constexpr char kEulaDirectory[] = "./eula";
inline constexpr char kEnglishEula[] = "./eula/English";
inline constexpr char kEulaUrlText[] = "./eulaurl.txt";
inline constexpr char kWindowIcon[] = "./tavisto-48x48.png";

}  // namespace InstallerTexts
