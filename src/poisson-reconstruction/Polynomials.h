#pragma once
// Closed-form roots of real polynomials up to degree 4, a small dense solve,
// and the low-degree polynomial calculus of the reconstruction.
#include <cstdint>
#include <vector>

namespace Poisson {

struct Complex {
    double re = 0.0;
    double im = 0.0;
};

Complex add(Complex a, Complex b);
Complex subtract(Complex a, Complex b);
Complex multiply(Complex a, Complex b);
Complex divide(Complex a, Complex b);
double angle(Complex z);
Complex complexSqrt(Complex z);

// Each writes its roots to `roots` (room for 4) and returns how many.
int solveLinear(double a1, double a0, Complex* roots, double eps);
int solveQuadratic(double a2, double a1, double a0, Complex* roots, double eps);
int solveCubic(double a3, double a2, double a1, double a0, Complex* roots, double eps);
int solveQuartic(double a4, double a3, double a2, double a1, double a0, Complex* roots, double eps);

// Gauss-Jordan on copies of the n x n row-major matrix; false when singular.
bool solveDense(const double* matrix, const double* values, double* solutions, int n);

// Coefficients constant first.
void derivative(const double quadratic[3], double linear[2]);
void antiderivative(const double linear[2], double quadratic[3]);
// degree 2, 3 or 4; a bound of +-DBL_MAX stays unchanged in every power.
double definiteIntegral(const double* coefficients, int degree, double a, double b);
// Real roots of c0 + c1 x + c2 x^2 = level whose imaginary part is at most eps.
int realRoots(const double quadratic[3], double level, double eps, double* out);
// Adjugate over the determinant (expanded along the first column), row-major.
void inverse3x3(const float m[9], float out[9]);

// A count and that many zeroed 16-byte elements.
class CountedArray16 {
public:
    struct Element {
        std::uint8_t bytes[16];
    };
    CountedArray16() = default;
    explicit CountedArray16(Element* data) : mData(data) {}
    CountedArray16(const CountedArray16& other);
    CountedArray16& operator=(const CountedArray16& other);
    ~CountedArray16();
    void resize(std::uint64_t n);
    std::uint64_t count() const { return mCount; }
    Element* data() const { return mData; }

private:
    std::uint64_t mCount = 0;
    Element* mData = nullptr;
};

} // namespace Poisson
