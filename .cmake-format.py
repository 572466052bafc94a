# Layout of the CMake files, checked by scripts/check-format.sh (cmake-format).
with section("format"):
    line_width = 100
    tab_size = 2
    dangle_parens = False
    # Short argument lists stay on one line, wrapped where they must.
    max_subgroups_hwrap = 3
    max_pargs_hwrap = 16
    # Sources and libraries keep the order they are written in.
    enable_sort = False
    autosort = False

with section("markup"):
    # Comments are written by hand; they stay as they are.
    enable_markup = False

with section("parse"):
    additional_commands = {
        "vimbo_add_fuzzer": {
            "pargs": 1,
            "kwargs": {"SOURCES": "+", "LIBS": "+", "SEEDS_FROM": 1},
        },
        "gtest_discover_tests": {
            "pargs": 1,
            "flags": ["NO_PRETTY_TYPES", "NO_PRETTY_VALUES"],
            "kwargs": {
                "EXTRA_ARGS": "+",
                "WORKING_DIRECTORY": 1,
                "TEST_PREFIX": 1,
                "TEST_SUFFIX": 1,
                "TEST_FILTER": 1,
                "TEST_LIST": 1,
                "DISCOVERY_TIMEOUT": 1,
                "XML_OUTPUT_DIR": 1,
                "DISCOVERY_MODE": 1,
                "PROPERTIES": "+",
            },
        },
    }
