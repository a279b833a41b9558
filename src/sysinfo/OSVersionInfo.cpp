/*
 * Works out which Windows release and edition runs here from the platform's version record, and
 * falls back to registry values under HKEY_LOCAL_MACHINE where the record says too little. Each
 * TOSVersionInfo reader fetches a fresh record through versionRecord() and classifies it with
 * ClassifyWindowsVersion. It then derives the service pack and the product type from that
 * classification and the same record. Registry reads swallow their exceptions and yield an empty
 * string or zero, so a missing key never stops a reader.
 */
#include "sysinfo/OSVersionInfo.h"

#include "platform/AsciiCase.h"
#include "platform/Platform.h"
#include "platform/TRegistry.h"
#include "platform/Trim.h"

#include <cstdio>
#include <string_view>

namespace brenvik {

using namespace platform;

namespace {

// Values of the record's productType and bits of its suiteMask. The suite bits are tested by
// masking, except the blade bit, which must be the whole mask.
constexpr std::uint8_t VER_NT_WORKSTATION = 1;
constexpr std::uint8_t VER_NT_DOMAIN_CONTROLLER = 2;
constexpr std::uint8_t VER_NT_SERVER = 3;
constexpr std::uint16_t VER_SUITE_ENTERPRISE = 0x0002;
constexpr std::uint16_t VER_SUITE_DATACENTER = 0x0080;
constexpr std::uint16_t VER_SUITE_PERSONAL = 0x0200;
constexpr std::uint16_t VER_SUITE_BLADE = 0x0400;
constexpr std::uint32_t WindowsMeKernel = 0x0004005A; // kernel32 4.90

// A string value under HKEY_LOCAL_MACHINE; empty when the key or value is missing or unreadable.
std::string machineString(const std::string& key, const std::string& name) {
    // Any registry exception, whether from opening or from reading, ends as an empty string, the
    // same result as a key that fails to open.
    try {
        TRegistry registry(HKEY_LOCAL_MACHINE);
        if (!registry.OpenKeyReadOnly(key))
            return {};
        return registry.ReadString(name);
    } catch (const ERegistryException&) {
        return {};
    }
}

// The integer counterpart gives 0 for a missing key, a missing value or an exception, so a caller
// cannot tell a stored 0 from an absent one.
std::uint32_t machineInteger(const std::string& key, const std::string& name) {
    try {
        TRegistry registry(HKEY_LOCAL_MACHINE);
        if (!registry.OpenKeyReadOnly(key))
            return 0;
        return static_cast<std::uint32_t>(registry.ReadInteger(name));
    } catch (const ERegistryException&) {
        return 0;
    }
}

// The NT family keeps ProductID and ProductName under the "Windows NT" key; any other platform id
// reads the "Windows" key.
std::string productKey(const OsVersionRecord& record) {
    return record.platformId == VER_PLATFORM_WIN32_NT
               ? "Software\\Microsoft\\Windows NT\\CurrentVersion"
               : "Software\\Microsoft\\Windows\\CurrentVersion";
}

// Asked anew on each call, so nothing is cached. Readers that need the record twice take one copy
// and pass it on, so their classification and details agree.
OsVersionRecord versionRecord() {
    return current().system->versionRecord();
}

// Picks the 9x release by minor version, then by the service string with surrounding blanks
// trimmed. Minor 0 with "B" or "C" is OSR2. Minor 10 is Me if the kernel equals WindowsMeKernel,
// which is tested first; otherwise "A" or "B" gives 98SE. Minor 90 is Me, and any minor above it
// is unknown.
TWindowsVersion classifyWindows9x(const OsVersionRecord& record) {
    const std::string_view csd = trimmed(record.csdVersion);
    const std::uint32_t minor = record.minorVersion;
    if (minor < 10)
        return csd == "B" || csd == "C" ? wvWin95OSR2 : wvWin95;
    if (minor < 90) {
        if (record.kernelVersion == WindowsMeKernel)
            return wvWinME;
        return csd == "A" || csd == "B" ? wvWin98SE : wvWin98;
    }
    return minor == 90 ? wvWinME : wvUnknown;
}

bool isWorkstation(const OsVersionRecord& record) {
    return record.extended && record.productType == VER_NT_WORKSTATION;
}

// Picks the release by major and minor version. Any major other than 3 to 6, and any unlisted
// minor, gives wvUnknown.
TWindowsVersion classifyWindowsNt(const OsVersionRecord& record) {
    const std::uint32_t minor = record.minorVersion;
    switch (record.majorVersion) {
    case 3:
        if (minor == 10)
            return wvWinNT31;
        if (minor == 50)
            return wvWinNT35;
        return minor == 51 ? wvWinNT351 : wvUnknown;
    case 4:
        return wvWinNT4;
    case 5:
        if (minor == 0)
            return wvWin2000;
        if (minor == 1)
            return wvWinXP;
        // Version 5.2 is shared three ways. A nonzero serverR2 wins first; then a workstation
        // record on a non-Intel native architecture is XP64; everything else is Server 2003.
        // Swapping the first two tests would report an R2 workstation-type record as XP64.
        if (minor == 2) {
            if (record.serverR2 != 0)
                return wvWin2003R2;
            if (record.nativeArchitecture != PROCESSOR_ARCHITECTURE_INTEL && isWorkstation(record))
                return wvWinXP64;
            return wvWin2003;
        }
        return wvUnknown;
    case 6:
        // Vista and Server 2008 share 6.0 and differ only in product type.
        if (minor == 0)
            return isWorkstation(record) ? wvWinVista : wvWinServer2008;
        return wvUnknown;
    default:
        return wvUnknown;
    }
}

// Gives the edition for the classified release; ptUnknown makes ProductType ask the registry
// instead.
TNtProductType productTypeFromVersion(TWindowsVersion version, const OsVersionRecord& record,
                                      int servicePack) {
    const bool server =
        record.productType == VER_NT_DOMAIN_CONTROLLER || record.productType == VER_NT_SERVER;
    const std::uint16_t suite = record.suiteMask;
    switch (version) {
    case wvWinNT4:
        // NT4 reports its product type only from service pack 6 on, and only with an extended
        // record; earlier ones fall through to the registry.
        if (servicePack < 6 || !record.extended)
            return ptUnknown;
        if (record.productType == VER_NT_WORKSTATION)
            return ptWorkStation;
        return (suite & VER_SUITE_ENTERPRISE) != 0 ? ptEnterprise : ptServer;
    case wvWin2000:
        if (!record.extended)
            return ptUnknown;
        if (!server)
            return ptProfessional;
        if ((suite & VER_SUITE_DATACENTER) != 0)
            return ptDatacenterServer;
        return (suite & VER_SUITE_ENTERPRISE) != 0 ? ptAdvancedServer : ptServer;
    case wvWin2003:
    case wvWinXP64:
    case wvWin2003R2:
        if (!record.extended)
            return ptUnknown;
        if (server) {
            if ((suite & VER_SUITE_DATACENTER) != 0)
                return ptDatacenterServer;
            if ((suite & VER_SUITE_ENTERPRISE) != 0)
                return ptEnterprise;
            // Web Edition needs the suite mask to equal VER_SUITE_BLADE exactly: 0x0400 gives Web
            // Edition, while 0x0410 gives plain Server.
            return suite == VER_SUITE_BLADE ? ptWebEdition : ptServer;
        }
        return record.productType == VER_NT_WORKSTATION ? ptProfessional : ptUnknown;
    // wvWinServer2008 only comes from a record that is not a workstation, so for that same record
    // this case returns ptUnknown and the registry decides.
    case wvWinXP:
    case wvWinVista:
    case wvWinServer2008:
        if (!isWorkstation(record))
            return ptUnknown;
        return (suite & VER_SUITE_PERSONAL) != 0 ? ptPersonal : ptProfessional;
    default:
        return ptUnknown;
    }
}

// Compares the ProductOptions value without regard to ASCII case; an empty or unlisted value, as
// from a missing key, gives ptUnknown.
TNtProductType productTypeFromRegistry() {
    const std::string type =
        machineString("SYSTEM\\CurrentControlSet\\Control\\ProductOptions", "ProductType");
    if (equalAsciiFolded(type, "WINNT"))
        return ptWorkStation;
    if (equalAsciiFolded(type, "SERVERNT"))
        return ptAdvancedServer;
    if (equalAsciiFolded(type, "LANMANNT"))
        return ptServer;
    return ptUnknown;
}

// Releases from wvWin2000 to wvWinServer2008, in enumeration order, take the record's own
// service-pack major, or 0 without an extended record. All others decode the registry's
// CSDVersion, where a missing value reads as 0.
int servicePackVersion(TWindowsVersion version, const OsVersionRecord& record) {
    if (version >= wvWin2000 && version <= wvWinServer2008)
        return record.extended ? record.servicePackMajor : 0;
    return ServicePackFromCSDVersion(
        machineInteger("SYSTEM\\CurrentControlSet\\Control\\Windows", "CSDVersion"));
}

} // namespace

TWindowsVersion ClassifyWindowsVersion(const OsVersionRecord& record) {
    if (record.platformId == VER_PLATFORM_WIN32_WINDOWS)
        return classifyWindows9x(record);
    if (record.platformId == VER_PLATFORM_WIN32_NT)
        return classifyWindowsNt(record);
    return wvUnknown;
}

// XP64, 2003 R2 and unknown have no fixed name and show productName. OperatingSystemName passes
// the registry's ProductName, which is empty when unreadable.
std::string WindowsVersionName(TWindowsVersion version, const std::string& productName) {
    switch (version) {
    case wvWin95:
    case wvWin95OSR2:
        return "Windows 95";
    case wvWin98:
        return "Windows 98";
    case wvWin98SE:
        return "Windows 98SE";
    case wvWinME:
        return "Windows Me";
    case wvWinNT31:
        return "Windows NT 3.1";
    case wvWinNT35:
        return "Windows NT 3.5";
    case wvWinNT351:
        return "Windows NT 3.51";
    case wvWinNT4:
        return "Windows NT4";
    case wvWin2000:
        return "Windows 2000";
    case wvWinXP:
        return "Windows XP";
    case wvWin2003:
        return "Windows 2003";
    case wvWinVista:
        return "Windows Vista";
    case wvWinServer2008:
        return "Windows Server 2008";
    case wvUnknown:
    case wvWinXP64:
    case wvWin2003R2:
        break;
    }
    return productName;
}

std::string ProductTypeText(TNtProductType type) {
    switch (type) {
    case ptWorkStation:
        return "Workstation";
    case ptServer:
        return "Server";
    case ptAdvancedServer:
        return "Advanced Server";
    case ptPersonal:
        return "Personal Edition";
    case ptProfessional:
        return "Professional Edition";
    case ptDatacenterServer:
        return "DC Server";
    case ptEnterprise:
        return "Enterprise";
    case ptWebEdition:
        return "Web Edition";
    case ptUnknown:
        break;
    }
    return "N/A";
}

int ServicePackFromCSDVersion(std::uint32_t value) {
    // The hexadecimal digits read as a decimal number: 0x0600 is "0600", 600, service pack 6.
    char digits[16];
    // 0x0A00 prints "0A00", which holds a letter, so the high byte gives 10. 0x0100 prints "0100",
    // and 100 / 100 gives 1. A missing value, 0, prints "0000" and gives 0.
    std::snprintf(digits, sizeof digits, "%04X", value);
    const std::string_view text(digits);
    if (text.find_first_not_of("0123456789") != std::string_view::npos)
        return static_cast<int>((value >> 8) & 0xFF); // a letter: the high byte is the number
    return static_cast<int>(std::stoul(digits) / 100);
}

TWindowsVersion TOSVersionInfo::OSVersion() const {
    return ClassifyWindowsVersion(versionRecord());
}

TNtProductType TOSVersionInfo::ProductType() const {
    // Takes one record for the classification, the service pack and the edition, so all three
    // describe the same snapshot.
    const OsVersionRecord record = versionRecord();
    const TWindowsVersion version = ClassifyWindowsVersion(record);
    const TNtProductType type =
        productTypeFromVersion(version, record, servicePackVersion(version, record));
    return type != ptUnknown ? type : productTypeFromRegistry();
}

std::string TOSVersionInfo::ProductID() const {
    return machineString(productKey(versionRecord()), "ProductID");
}

std::string TOSVersionInfo::ProductName() const {
    return machineString(productKey(versionRecord()), "ProductName");
}

int TOSVersionInfo::ServicePackVersion() const {
    const OsVersionRecord record = versionRecord();
    return servicePackVersion(ClassifyWindowsVersion(record), record);
}

std::uint32_t TOSVersionInfo::VersionBuild() const {
    const OsVersionRecord record = versionRecord();
    // The 9x family keeps its version in the high word of the build number.
    return record.platformId == VER_PLATFORM_WIN32_WINDOWS ? record.buildNumber & 0xFFFF
                                                           : record.buildNumber;
}
std::uint32_t TOSVersionInfo::VersionMajor() const {
    return versionRecord().majorVersion;
}
std::uint32_t TOSVersionInfo::VersionMinor() const {
    return versionRecord().minorVersion;
}

std::string OperatingSystemName() {
    const TOSVersionInfo os;
    // ProductName is read from the registry even when the version has a fixed name and the product
    // name goes unused.
    return WindowsVersionName(os.OSVersion(), os.ProductName());
}

} // namespace brenvik
