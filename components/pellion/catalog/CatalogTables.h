// The enumerations the catalog tables store (CATALOGNODE.NODETYPE, FAVORITES.WAREHOUSEFAVORITE).
//
// USERNODE is the expansion of a user's own CATALOGNODEBYUSER rows into single nodes: for
// each active catalog the user has rows in, every node when one row is catalog-wide
// (LEVEL 0), else the top of each granted branch and everything below it. Only the
// rebuild writes it, so between rebuilds it may lag behind the grants.
#pragma once

#include <cstdint>

namespace pellion {

enum NodeType : int16_t {
    catalognode = 0,      // a plain folder
    ProductCategory = 1,  // shows the products of CATEGORYID
    AttachedFile = 2,
    URL = 3,
    Product = 4,
};

enum FavoriteTypes : int16_t {
    DefaultFavorite = 0,
    WarehouseFavorite = 1,
};

}  // namespace pellion
