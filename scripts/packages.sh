# Debian packages the project needs, by purpose. Sourced by the scripts in this folder.

# Compiling and linking the programs.
ZT_BUILD_PACKAGES=(
  g++ cmake ninja-build pkg-config
  zlib1g-dev
  libjpeg62-turbo-dev
  # The user interface: Qt widgets with OpenGL, Mesa's drivers and a font for the offscreen platform.
  qt6-base-dev libqt6opengl6-dev libgl1-mesa-dri libegl-mesa0 libglx-mesa0 fonts-dejavu-core
  # Asking the X server whether a compositing manager runs (the tool windows' drag overlay).
  libxcb1-dev
  # The formula library update: HTTPS downloads, and the checksum of a downloaded file.
  libcurl4-openssl-dev libssl-dev ca-certificates
)

# Running the tests: GoogleTest and the independent references the tests compare against.
ZT_TEST_PACKAGES=(
  libgtest-dev libgmock-dev
  python3 python3-mpmath python3-numpy python3-pil
  pngcheck libjpeg-turbo-progs
  # Independent readers of the exported TIFF, Photoshop, Targa and BMP files and of the AVI movies.
  libtiff-tools imagemagick ffmpeg
  binutils
  desktop-file-utils
  # The desktop's own view of the file associations (xdg-mime, xdg-open, and the MIME lookup they use).
  xdg-utils libfile-mimeinfo-perl shared-mime-info
  # An X server for the user-interface tests that need a real display, real clicks on it and reading window
  # properties back, and a window manager for the runs of the program that need one.
  xvfb xauth xdotool x11-utils openbox
  # A window manager with a tray for the calculation server's icon, and systemd's checker of its user unit.
  icewm systemd
  # OpenGL contexts for the engine's tests without any X server (EGL on Mesa's surfaceless platform).
  libegl-dev
  # A private session bus and a monitor of it (launcher progress, keep-awake).
  dbus-daemon dbus-bin
  # Another program that puts text on the clipboard.
  xclip
  # The ZIP archives the formula library update is checked against, and the test server's certificate.
  zip unzip openssl
  valgrind
  # Kills aimed at a render job's file operations (its tests inject SIGKILL at the n-th write, rename or unlink).
  strace
  # The merge modes are checked against ImageMagick's compositing (called as /usr/bin/convert).
  imagemagick
  # The formula editor's printed pages are read back from PDF (pdfinfo, pdftotext).
  poppler-utils
)

# Benchmarks only: the libraries we measure ourselves against.
ZT_BENCH_PACKAGES=(
  libbenchmark-dev libmpfr-dev
  libpng-dev
  # Other fractal programs, run as processes: the yardsticks of the built-in formulas and of a layer.
  fractalnow
  xaos
)

# Fuzzing by hand (scripts/fuzz.sh): clang with libFuzzer and the sanitizer runtimes.
ZT_FUZZ_PACKAGES=(
  clang libclang-rt-14-dev
)
