#pragma once

#include <array>
#include <complex>

namespace Dsp
{
/** Finds all complex roots of a polynomial with complex coefficients by Laguerre's
    method with deflation, then polishes every root on the undeflated polynomial and
    sorts the roots by imaginary part, largest first (roots of equal imaginary part keep
    their order). For real coefficients the upper members of the conjugate pairs come
    first, then the real roots, then the lower members in mirrored order, which is what
    the Bessel and Legendre prototypes rely on to pick their pole pairs.

    The solver works only inside the arrays of its workspace: no allocation, no lock, no
    system call, so a design may solve on the audio thread while it glides. A workspace is
    a local value of one design computation and is never shared between threads.

    Use: write coefficients()[0 .. n] (constant term first) into a zero-filled workspace,
    call solve (n), read roots()[0 .. n-1].
*/
class RootFinderBase
{
public:
    using Complex = std::complex<double>;

    /** Solves the polynomial of the given degree held in coefficients()[0 .. degree].
        Throws std::logic_error ("laguerre failed") when an iteration does not converge;
        the roots written so far then stay. A degree below 1 writes no root; a degree
        above getMaxDegree() throws std::logic_error without touching the workspace. */
    void solve (int degree);

    /** solve without the exception: false where solve would throw "laguerre failed" (the
        roots written so far then stay), true otherwise. Never throws, never allocates, so a
        design may call it on the audio thread. A degree above getMaxDegree() gives false. */
    bool trySolve (int degree) noexcept;

    /** Moves x, starting from the value it holds, to a root of
        a[0] + a[1] x + ... + a[degree] x^degree and reports the iterations used.
        Throws std::logic_error ("laguerre failed") after 80 iterations without convergence. */
    static void laguerre (int degree, const Complex* a, Complex& x, int& iterations);

    /** laguerre without the exception: false after 80 iterations without convergence. */
    static bool tryLaguerre (int degree, const Complex* a, Complex& x, int& iterations) noexcept;

    int getMaxDegree() const noexcept { return maxDegree; }
    Complex* coefficients() noexcept { return coefficientData; }
    const Complex* coefficients() const noexcept { return coefficientData; }
    const Complex* roots() const noexcept { return rootData; }

protected:
    RootFinderBase (int maxDegreeToUse, Complex* coefficientStorage, Complex* deflatedStorage, Complex* rootStorage) noexcept
        : maxDegree (maxDegreeToUse), coefficientData (coefficientStorage), deflated (deflatedStorage), rootData (rootStorage)
    {
    }

    ~RootFinderBase() = default;

private:
    RootFinderBase (const RootFinderBase&) = delete;
    RootFinderBase& operator= (const RootFinderBase&) = delete;

    const int maxDegree;
    Complex* const coefficientData;
    Complex* const deflated;
    Complex* const rootData;
};

namespace detail
{
template <int MaxDegree>
struct RootFinderStorage
{
    std::array<RootFinderBase::Complex, MaxDegree + 1> coefficientStorage {};
    std::array<RootFinderBase::Complex, MaxDegree + 1> deflatedStorage {};
    std::array<RootFinderBase::Complex, MaxDegree> rootStorage {};
};
} // namespace detail

/** A zero-filled root-finder workspace for polynomials of degree up to MaxDegree,
    its storage held inside the object. */
template <int MaxDegree>
class RootFinder final : private detail::RootFinderStorage<MaxDegree>,
                         public RootFinderBase
{
    static_assert (MaxDegree >= 1, "a root finder needs room for at least one root");

public:
    RootFinder() noexcept
        : RootFinderBase (MaxDegree, this->coefficientStorage.data(), this->deflatedStorage.data(), this->rootStorage.data())
    {
    }
};

} // namespace Dsp
