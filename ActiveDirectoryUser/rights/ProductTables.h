#pragma once

#include <QString>
#include <QStringList>

namespace qmad::db {
class DbQuery;
}

namespace qmad::rights {

// The client products in the order of the product list; the list position is the index.
inline constexpr int kProductCount = 5;

// The product's caption in the product list, and its rights table; both empty for an
// index outside 0..4.
QString productName(int productIndex);
QString rightsTableOf(int productIndex);

// The statement of the rights query for a product: "SELECT * FROM <table>" and the key
// line. An index outside 0..4 yields the key line alone (which the database refuses).
QStringList rightsQueryLines(int productIndex);
// The product whose rights table a query reads (by its statement); -1 for any other query.
int productOfQuery(const db::DbQuery& query);

// Name of the rights query's one parameter and its declared text length.
inline constexpr char kKeyParam[] = "grpnamn";
inline constexpr int kKeyParamSize = 255;

// Sets up the rights query as the window opens: product 0's text and the key parameter,
// which stays NULL until the first lookup.
void prepareRightsQuery(db::DbQuery& rightsQuery);

}  // namespace qmad::rights
