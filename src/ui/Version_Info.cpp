/*
 * Supplies the texts the about window shows. The version comes once from the numbers compiled into
 * the build and is held in a single TVersionInfo. The other texts are fixed at compile time from
 * compiler, platform and Qt macros.
 */
#include "Version_Info.h"

#include "Version_Build.h"

#include <QtGlobal>

// Two levels make the argument expand before #, so TESS_STRINGIFY(__GNUC__) yields the number, not
// the macro's name.
#define TESS_STRINGIFY_(x) #x
#define TESS_STRINGIFY(x) TESS_STRINGIFY_(x)

#if defined(__clang__)
#define TESS_BUILD_TOOL \
  "Clang " TESS_STRINGIFY(__clang_major__) "." TESS_STRINGIFY(__clang_minor__) "." TESS_STRINGIFY(__clang_patchlevel__)
#elif defined(__GNUC__)
#define TESS_BUILD_TOOL \
  "GCC " TESS_STRINGIFY(__GNUC__) "." TESS_STRINGIFY(__GNUC_MINOR__) "." TESS_STRINGIFY(__GNUC_PATCHLEVEL__)
#else
#define TESS_BUILD_TOOL "unknown compiler"
#endif

TVersionInfo& TVersionInfo::instance() {
  // Made on the first call; a later setVersion changes what every caller of fileVersionText()
  // sees.
  static TVersionInfo info(versioninfo::compiledVersion());
  return info;
}

namespace versioninfo {
std::optional<TFileVersion> compiledVersion() {
#if TESS_VERSION_AVAILABLE
  return TFileVersion{TESS_VERSION_MAJOR, TESS_VERSION_MINOR, TESS_VERSION_RELEASE, TESS_VERSION_BUILD};
#else
  return std::nullopt;
#endif
}

QString fileVersionText(const std::optional<TFileVersion>& v) {
  if (!v) return QStringLiteral("No build information available");
  return QStringLiteral("%1.%2.%3.%4").arg(v->major).arg(v->minor).arg(v->release).arg(v->build);
}

QString fileVersionText() { return fileVersionText(TVersionInfo::instance().version()); }

QString buildToolText() { return QStringLiteral(TESS_BUILD_TOOL); }

QString targetPlatformText() { return QStringLiteral(TESS_TARGET_PLATFORM); }

// QT_VERSION_STR is the version built against, joined into the literal at compile time, not the
// version loaded at run time.
QString guiLibraryText() { return QStringLiteral("Qt " QT_VERSION_STR); }
}  // namespace versioninfo
