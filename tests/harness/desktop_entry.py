"""Desktop entries read as a launcher (a file manager's "Open with", a
menu) reads them."""


def entry_value(path, key):
    """A key's value in the [Desktop Entry] group, its string escapes undone."""
    group = None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("["):
                group = line
            elif group == "[Desktop Entry]" and line.split("=", 1)[0].strip() == key:
                raw, out, i = line.split("=", 1)[1].lstrip(), [], 0
                while i < len(raw):
                    if raw[i] == "\\" and i + 1 < len(raw):
                        out.append({"s": " ", "n": "\n", "t": "\t", "r": "\r"}.get(
                            raw[i + 1], raw[i + 1]))
                        i += 2
                    else:
                        out.append(raw[i])
                        i += 1
                return "".join(out)
    return None


def exec_argv(exec_line, files):
    """The command a launcher runs for Exec with the selected files: split at
    blanks outside double quotes (in which \\ takes " ` $ \\ literally), %F
    standing alone gives every file, %f the first, %% a percent sign, and the
    field codes of other launchers give nothing."""
    words, word, quoted, in_word, had_quotes, i = [], [], False, False, False, 0
    while i < len(exec_line):
        ch = exec_line[i]
        if quoted and ch == "\\" and i + 1 < len(exec_line) and exec_line[i + 1] in '"`$\\':
            word.append(exec_line[i + 1])
            i += 1
        elif ch == '"':
            quoted, in_word, had_quotes = not quoted, True, True
        elif ch == " " and not quoted:
            if in_word:
                words.append(("".join(word), had_quotes))
            word, in_word, had_quotes = [], False, False
        else:
            word.append(ch)
            in_word = True
        i += 1
    if in_word:
        words.append(("".join(word), had_quotes))
    argv = []
    for text, in_quotes in words:
        if not in_quotes and text == "%F":
            argv += files
        elif not in_quotes and text == "%f":
            argv += files[:1]
        elif not in_quotes and len(text) == 2 and text[0] == "%" and text[1].isalpha():
            pass
        else:
            out, k = [], 0
            while k < len(text):
                if text[k] == "%" and k + 1 < len(text):
                    if text[k + 1] == "%":
                        out.append("%")
                    k += 2
                else:
                    out.append(text[k])
                    k += 1
            argv.append("".join(out))
    return argv
