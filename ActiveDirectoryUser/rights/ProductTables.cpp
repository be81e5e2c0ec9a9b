/*
 * Maps product indexes 0 to 4 to their captions and rights tables, and builds each product's
 * rights query statement. A query's product is found by comparing its statement with each
 * product's. For productOfQuery to recognise a query, the query must therefore carry exactly the
 * lines that rightsQueryLines returns.
 */
#include "ProductTables.h"

#include <array>

#include "DbQuery.h"

namespace qmad::rights {

namespace {

struct Product {
    const char* name;
    const char* table;
};

// The order is the order of the product list, so a product's index is its position here.
constexpr std::array<Product, kProductCount> kProducts{{
    {"Morvik", "QUILLMORADACCESS"},
    {"Tessel32", "QUILLMORTS32ADACCESS"},
    {"Ylva", "QUILLMORYVADACCESS"},
    {"Lumen32", "QUILLMORLM32ADACCESS"},
    {"Sten", "QUILLMORSTENADACCESS"},
}};

bool inRange(int productIndex) {
    return productIndex >= 0 && productIndex < kProductCount;
}

}  // namespace

QString productName(int productIndex) {
    return inRange(productIndex) ? QString::fromLatin1(kProducts[productIndex].name) : QString();
}

QString rightsTableOf(int productIndex) {
    return inRange(productIndex) ? QString::fromLatin1(kProducts[productIndex].table) : QString();
}

QStringList rightsQueryLines(int productIndex) {
    QStringList lines;
    if (inRange(productIndex)) {
        lines << QStringLiteral("SELECT * FROM ") + rightsTableOf(productIndex);
    }
    lines << QStringLiteral("WHERE ADUSERORGROUPNAME =:grpnamn");
    return lines;
}

int productOfQuery(const db::DbQuery& query) {
    for (int p = 0; p < kProductCount; ++p) {
        // The whole list of lines is compared, so any other text, even the key line alone, gives
        // -1.
        if (query.sql() == rightsQueryLines(p)) {
            return p;
        }
    }
    return -1;
}

void prepareRightsQuery(db::DbQuery& rightsQuery) {
    rightsQuery.close();
    rightsQuery.setSql(rightsQueryLines(0));
    rightsQuery.declareParam(QString::fromLatin1(kKeyParam), db::ParamType::String, kKeyParamSize);
    // The key stays NULL until lookUp sets one. Since a comparison with NULL matches nothing in
    // SQL, opening the query before then reads no row.
    rightsQuery.setParam(QString::fromLatin1(kKeyParam), QVariant());
}

}  // namespace qmad::rights
