/*
 * Derives wider neighbourhoods from a key's blocks by arithmetic on child bits, at the same depth
 * or one finer. Neither function creates nodes, so gaps in the tree come out as null. The finer
 * lookup only reads its level, which get must have filled beforehand.
 */
#include "poisson-reconstruction/NeighbourKey.h"

namespace Poisson {

void getNeighbours5(NeighbourKey3& key, OctNode* node, OctNode* out[125])
{
    for (int i = 0; i < 125; ++i)
        out[i] = nullptr;
    if (!node->parent) {
        out[62] = node;
        return;
    }
    const NeighbourKey3::Block& p = key.get(node->parent, false);
    const int c = node->childIndex();
    const int bits[3] = {c & 1, (c >> 1) & 1, (c >> 2) & 1};
    int pi[3][5], cb[3][5];
    for (int a = 0; a < 3; ++a)
        for (int i = 0; i < 5; ++i) {
            // r counts cells from the parent's first child, -2 to 3. For bit 0 and i = 0, r = -2
            // floors to parent -1, block index 0, child bit 0.
            const int r = bits[a] + i - 2;
            pi[a][i] = (r >> 1) + 1;
            cb[a][i] = r & 1;
        }
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            for (int k = 0; k < 5; ++k) {
                OctNode* pn = p[(pi[0][i] * 3 + pi[1][j]) * 3 + pi[2][k]];
                if (pn && pn->children)
                    out[(i * 5 + j) * 5 + k] = pn->children + (cb[0][i] | (cb[1][j] << 1) | (cb[2][k] << 2));
            }
}

bool getChildNeighbours4(const NeighbourKey4& key, int depth, OctNode* out[64])
{
    const NeighbourKey4::Block& level = key.level(depth);
    if (!level[NeighbourKey4::kCentreIndex])
        return false;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) {
                OctNode* pn = level[(((i + 1) >> 1) * 4 + ((j + 1) >> 1)) * 4 + ((k + 1) >> 1)];
                out[(i * 4 + j) * 4 + k] =
                    pn && pn->children ? pn->children + (((i + 1) & 1) | (((j + 1) & 1) << 1) | (((k + 1) & 1) << 2))
                                       : nullptr;
            }
    return true;
}

} // namespace Poisson
