"""Shared by the table generators: code point ranges and C++ array rows."""


def ranges(code_points):
    """Consecutive code points as [first, last] pairs."""
    result = []
    for cp in code_points:
        if result and result[-1][1] == cp - 1:
            result[-1][1] = cp
        else:
            result.append([cp, cp])
    return result


def write_rows(out, name, type_name, rows):
    """A C++ array of `rows`, wrapped at 100 columns, and its element count."""
    out.write("const %s %s[] = {\n" % (type_name, name))
    line = "   "
    for row in rows:
        item = " " + row + ","
        if len(line) + len(item) > 100:
            out.write(line + "\n")
            line = "   "
        line += item
    out.write(line + "\n};\n")
    out.write("const std::size_t %s_count = sizeof(%s) / sizeof(%s[0]);\n\n" % (name, name, name))
