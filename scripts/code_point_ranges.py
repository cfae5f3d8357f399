"""Shared by the table generators: consecutive code points as [first, last] pairs."""


def ranges(code_points):
    result = []
    for cp in code_points:
        if result and result[-1][1] == cp - 1:
            result[-1][1] = cp
        else:
            result.append([cp, cp])
    return result
