#!/usr/bin/env python3
"""Prints the optimum-L (Legendre) polynomial L(y) of order 25, y = w^2, constant term first,
computed in exact rational arithmetic, as the C++ initializer that BesselLegendreTest.cpp
compares the double-precision build with. Needs only Python 3's standard library:

    python3 make_legendre_reference.py [order]
"""
import sys
from fractions import Fraction as F


def multiply(a, b):
    result = [F(0)] * (len(a) + len(b) - 1)
    for i, x in enumerate(a):
        for j, y in enumerate(b):
            result[i + j] += x * y
    return result


def legendre(m):
    """Coefficients of the Legendre polynomial P_m, constant term first."""
    older, newer = [F(1)], [F(0), F(1)]
    if m == 0:
        return older
    for k in range(2, m + 1):
        current = [F(0)] * (k + 1)
        for j, c in enumerate(newer):
            current[j + 1] += F(2 * k - 1, k) * c
        for j, c in enumerate(older):
            current[j] -= F(k - 1, k) * c
        older, newer = newer, current
    return newer


def optimum_l(n):
    k = (n - 1) // 2
    # u = sum a_i P_i with a_i = (2i + 1) / c; only c^2 enters u^2, so everything stays rational.
    if n % 2 == 1:
        c2 = F(2 * (k + 1) ** 2)
        weights = [F(2 * i + 1) for i in range(k + 1)]
    else:
        c2 = F((k + 1) * (k + 2))
        weights = [F(2 * i + 1) if i % 2 == k % 2 else F(0) for i in range(k + 1)]
    u = [F(0)] * (k + 1)
    for i in range(k + 1):
        for j, c in enumerate(legendre(i)):
            u[j] += weights[i] * c
    integrand = [x / c2 for x in multiply(u, u)]
    if n % 2 == 0:
        integrand = multiply(integrand, [F(1), F(1)])
    antiderivative = [F(0)] + [c / (i + 1) for i, c in enumerate(integrand)]
    # L(y) = V(2y - 1) - V(-1)
    result = [F(0)] * len(antiderivative)
    power = [F(1)]
    for c in antiderivative:
        for j, p in enumerate(power):
            result[j] += c * p
        power = multiply(power, [F(-1), F(2)])
    result[0] -= sum(c * (-1) ** i for i, c in enumerate(antiderivative))
    return result[: n + 1]


if __name__ == "__main__":
    order = int(sys.argv[1]) if len(sys.argv) > 1 else 25
    coefficients = optimum_l(order)
    assert all(c.denominator == 1 for c in coefficients)
    assert sum(coefficients) == 1
    print("{ " + ", ".join("%d.0" % c.numerator for c in coefficients) + " }")
