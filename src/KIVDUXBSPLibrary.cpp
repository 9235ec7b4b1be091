// Placeholder translation unit so the library builds before its subsystems exist.
