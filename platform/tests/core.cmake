# Tests of the Qt-free core: rename, INI file, process helpers, errors.
