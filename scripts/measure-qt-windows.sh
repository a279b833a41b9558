#!/usr/bin/env bash
# Can the widgets layer follow the core to Windows? Cross-builds Debian's own Qt base module
# (Core, Gui and Widgets only, no tests or examples) with the mingw-w64 we build the core with,
# against the host's Qt tools of the same version, then builds a small Widgets program and shows it
# under Wine on a virtual X server, with a screenshot as proof. Prints the figures; not part of CI.
#
#   scripts/measure-qt-windows.sh WORK_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mkdir -p "${1:?usage: measure-qt-windows.sh WORK_DIR}" && cd "$1" && pwd)
cd "$work"

"$here/scripts/setup.sh" --windows
packages=(dpkg-dev qt6-base-dev qt6-base-dev-tools xvfb x11-utils imagemagick)
missing=$(dpkg-query -W -f '${db:Status-Status} ${Package}\n' "${packages[@]}" 2>/dev/null |
  awk '$1 != "installed" {print $2}' || true)
[ -z "$missing" ] || apt-get install -y --no-install-recommends $missing

version=$(dpkg-query -W -f '${Version}' qt6-base-dev) # the host tools must match the sources
upstream=${version%-*}
pool=http://deb.debian.org/debian/pool/main/q/qt6-base
for file in "qt6-base_$version.dsc" "qt6-base_$upstream.orig.tar.xz" \
  "qt6-base_$version.debian.tar.xz"; do
  [ -s "$file" ] || curl -fsS -O "$pool/$file"
done
[ -d source ] || dpkg-source -x "qt6-base_$version.dsc" source >/dev/null

# Everything the widgets layer does not use is left out, as are the parts that would need
# third-party Windows libraries; Qt's own bundled copies stand in for zlib, libpng and friends.
# Tablet input needs the tablet vendors' header, which Debian's source package leaves out. OpenGL
# stays (loaded at run time, no library needed to build): Qt 6.4's Windows plugin does not build
# without it.
features=(
  -DQT_BUILD_TESTS=OFF -DQT_BUILD_EXAMPLES=OFF -DBUILD_SHARED_LIBS=ON
  -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_xml=OFF
  -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_testlib=OFF
  -DFEATURE_vulkan=OFF -DFEATURE_system_zlib=OFF
  -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF
  -DFEATURE_system_libpng=OFF -DFEATURE_system_jpeg=OFF -DFEATURE_icu=OFF
  -DFEATURE_tabletevent=OFF
)
# A whole build is what is measured; a later run reuses it (remove WORK_DIR/qt to measure again).
if [ ! -e qt/figures ]; then
  rm -rf qt-build qt
  start=$SECONDS
  cmake -S source -B qt-build -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_EXE_LINKER_FLAGS= -DCMAKE_C_FLAGS= -DCMAKE_CXX_FLAGS= \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_INSTALL_PREFIX="$work/qt" "${features[@]}" >configure.log 2>&1
  configured=$((SECONDS - start))
  nice cmake --build qt-build -j2 >build.log 2>&1
  built=$((SECONDS - start))
  cmake --install qt-build >install.log 2>&1
  echo "  configure: ${configured} s; configure + build on $(nproc) cores: ${built} s" >qt/figures
fi

# The smallest program that says something: a window with a label and a button.
mkdir -p hello
cat >hello/CMakeLists.txt <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(hello LANGUAGES CXX)
find_package(Qt6 REQUIRED COMPONENTS Widgets)
add_executable(hello WIN32 main.cpp)
target_link_libraries(hello PRIVATE Qt6::Widgets)
EOF
cat >hello/main.cpp <<'EOF'
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("Qt Widgets under Wine");
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel("Free memory: 1234 MB"));
    layout->addWidget(new QPushButton("Clean memory"));
    window.resize(320, 120);
    window.show();
    return app.exec();
}
EOF
# Qt's own wrapper: its toolchain file adds the new Qt to the mingw-w64 tree that packages are
# looked for in, and loads ours (it remembers it from the build).
qt/bin/qt-cmake -S hello -B hello-build -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_EXE_LINKER_FLAGS= >hello.log 2>&1
cmake --build hello-build >>hello.log 2>&1

# Next to the program: the Qt DLLs, the Windows platform plugin and the mingw runtime DLLs.
run=$work/run
rm -rf "$run" && mkdir -p "$run/platforms"
cp hello-build/hello.exe "$run/"
cp qt/bin/Qt6Core.dll qt/bin/Qt6Gui.dll qt/bin/Qt6Widgets.dll "$run/"
cp qt/plugins/platforms/qwindows.dll "$run/platforms/"
for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
  cp "$(x86_64-w64-mingw32-g++-posix -print-file-name=$dll)" "$run/"
done

export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
Xvfb :77 -screen 0 800x600x24 >/dev/null 2>&1 &
xvfb=$!
trap 'wineserver -k 2>/dev/null || true; kill $xvfb 2>/dev/null || true' EXIT
export DISPLAY=:77
wine wineboot --init >/dev/null 2>&1 </dev/null
(cd "$run" && timeout 60 wine hello.exe >"$work/hello-run.log" 2>&1 &)
shown=no
for _ in $(seq 60); do
  sleep 1
  if xwininfo -root -tree 2>/dev/null | grep -q '"Qt Widgets under Wine"'; then
    shown=yes
    sleep 2
    import -window root "$work/hello-under-wine.png"
    break
  fi
done

echo "Qt $upstream for Windows (mingw-w64 $(x86_64-w64-mingw32-g++-posix -dumpversion)):"
cat qt/figures
echo "  installed size: $(du -sh "$work/qt" | cut -f1); Core+Gui+Widgets DLLs:" \
  "$(du -ch qt/bin/Qt6Core.dll qt/bin/Qt6Gui.dll qt/bin/Qt6Widgets.dll | tail -1 | cut -f1)"
stripped=$(mktemp -d)
for file in "$run"/*.exe "$run"/*.dll "$run"/platforms/*.dll; do
  x86_64-w64-mingw32-strip -o "$stripped/$(basename "$file")" "$file"
done
echo "  program folder (exe, Qt DLLs, plugin, runtime): $(du -sh "$run" | cut -f1)," \
  "$(du -sh "$stripped" | cut -f1) stripped"
rm -rf "$stripped"
echo "  window shown under Wine on Xvfb: $shown (screenshot: $work/hello-under-wine.png)"
