// Anchor of the foundation library; the subsystem units are listed beside it in CMakeLists.txt.
