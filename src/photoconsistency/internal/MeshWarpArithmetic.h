// meshWarpPixel's arithmetic up to the samples of the gradients, for the
// pixels i of a run (L: one double, or two or four lanes), in its order.
// Included by MobImageMeshWarper.cpp once per instruction set, inside the
// namespace of its lanes type with their load, store and squareRoot: no
// include guard and no includes of its own.
template <class L>
inline void runArithmetic(const HostRecordCopy& A, const HostRecordCopy& B, double y, double scale, RunTerms& t,
                          unsigned int i)
{
    const L x = load<L>(t.x + i), Q = load<L>(t.Q + i);
    const double fx = A(3, 0), cx = A(3, 2), fy = A(4, 1), cy = A(4, 2);
    const L c[3] = {(x - L(cx)) * Q / L(fx), L((y - cy)) * Q / L(fy), Q};
    const double E1[3] = {A(10, 0), A(10, 1), A(10, 2)};
    L X[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k < 3; ++k)
        X[k] = L(A(6, k)) * c[0] + L(A(7, k)) * c[1] + L(A(8, k)) * c[2] + L(E1[k]);
    const L zB = L(B(2, 0)) * X[0] + L(B(2, 1)) * X[1] + L(B(2, 2)) * X[2] + L(B(2, 3));
    const L iw = L(1.0) / zB;
    const L u = (L(B(0, 0)) * X[0] + L(B(0, 1)) * X[1] + L(B(0, 2)) * X[2] + L(B(0, 3))) * iw;
    const L v = (L(B(1, 0)) * X[0] + L(B(1, 1)) * X[1] + L(B(1, 2)) * X[2] + L(B(1, 3))) * iw;
    const double E2[3] = {B(10, 0), B(10, 1), B(10, 2)};
    const L V = (X[0] - L(E2[0])) * L(B(8, 0)) + (X[1] - L(E2[1])) * L(B(8, 1)) + (X[2] - L(E2[2])) * L(B(8, 2));
    L d1[3] = {0.0, 0.0, 0.0}, d2[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k < 3; ++k) {
        d1[k] = X[k] - L(E1[k]);
        d2[k] = X[k] - L(E2[k]);
    }
    const L n1 = d1[0] * d1[0] + d1[1] * d1[1] + d1[2] * d1[2];
    const L n2 = d2[0] * d2[0] + d2[1] * d2[1] + d2[2] * d2[2];
    const L i1 = L(1.0) / squareRoot(n1), i2 = L(1.0) / squareRoot(n2);
    for (int k = 0; k < 3; ++k) {
        d1[k] = d1[k] * i1;
        d2[k] = d2[k] * i2;
    }
    const L n[3] = {load<L>(t.n[0] + i), load<L>(t.n[1] + i), load<L>(t.n[2] + i)};
    const L a1 = n[0] * d1[0] + n[1] * d1[1] + n[2] * d1[2];
    const L a2 = n[0] * d2[0] + n[1] * d2[1] + n[2] * d2[2];
    const L cc = d1[0] * d2[0] + d1[1] * d2[1] + d1[2] * d2[2];
    L j0 = 0.0, j1 = 0.0;
    for (int k = 0; k < 3; ++k) {
        j0 = j0 + (L(B(0, k)) - u * L(B(2, k))) * d1[k];
        j1 = j1 + (L(B(1, k)) - v * L(B(2, k))) * d1[k];
    }
    store(t.zB + i, zB);
    store(t.iw + i, iw);
    store(t.u + i, u);
    store(t.v + i, v);
    store(t.V + i, V);
    store(t.n1 + i, n1);
    store(t.n2 + i, n2);
    store(t.a1 + i, a1);
    store(t.a2 + i, a2);
    store(t.cc + i, cc);
    store(t.j0 + i, j0 * iw);
    store(t.j1 + i, j1 * iw);
    store(t.s + i, L(scale) / a1);
}
