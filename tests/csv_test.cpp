/*
 * Drives CSV export, import preview and import through the backend commands that the BackendTest
 * fixture exposes. ok returns a command's Json result and err returns its error text, and the
 * tests check both the file bytes and the rows left in the database. Round-trip tests snapshot the
 * records, export them, empty the table with raw SQL, reimport and compare. Hand-written files pin
 * down head matching, line numbering, row validation, the skip and update policies, clock-stamped
 * times and failure messages. The last tests cover stepped export tasks and cell formula
 * protection.
 */
#include "db/csv.hpp"

#include <fstream>
#include <sstream>

#include "support.hpp"

namespace kestrova::test {
namespace {

namespace fs = std::filesystem;

// Binary streams keep the BOM and CRLF bytes exactly, both when reading files back and when
// writing hand-made ones.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Text that CSV and spreadsheets find hard, and numbers that need every digit.
const std::vector<std::string> kHardTexts = {
    "逗号,名称",  "引号\"名\"称", "换行\n第二行", "回车换行\r\n第二行", "=SUM(A1:A3)",
    "'=已有撇号", "-减号开头",    "@at",          " 前后空格 ",         "",
    "普通中文",
};
// The values include twelve-digit numbers with fractions, 0.1, the 1e15 limit, a fraction just
// under it and 2.5e-7, so export must print enough digits for import to recover the same double.
const std::vector<double> kHardNumbers = {123456789012.25, 0.1, 1e15, 999999999999999.9, 3, 0, 2.5e-7};

class CsvTest : public BackendTest {
protected:
    CsvTest() { setup(); }

    fs::path path(const std::string& name) const { return dir_.path() / name; }

    // The records of a kind without their ids and times, sorted.
    Json records(const std::string& getter) {
        Json out = Json::array();
        // Ids and timestamps change on reimport, so they are erased before comparing.
        for (Json r : ok(getter)) {
            for (const char* key : {"id", "created_at", "updated_at"}) r.erase(key);
            out.push_back(r);
        }
        // Sorting by dump text makes the snapshot independent of the order the getter returns.
        std::sort(out.begin(), out.end(), [](const Json& a, const Json& b) { return a.dump() < b.dump(); });
        return out;
    }
};

// Offsets into both tables put each hard text into the name, category and notes and each hard
// number into several price and stock fields. The index prefix keeps names distinct, which matters
// because import matches existing records by name.
TEST_F(CsvTest, ProductsRoundTripThroughExportAndImport) {
    for (std::size_t i = 0; i < kHardTexts.size(); ++i) {
        const double n = kHardNumbers[i % kHardNumbers.size()];
        ok("create_product", {{"product",
                               {{"name", "商品" + std::to_string(i) + kHardTexts[i]},
                                {"category", kHardTexts[(i + 1) % kHardTexts.size()]},
                                {"unit", "箱"},
                                {"buy_price", n},
                                {"sell_price", kHardNumbers[(i + 1) % kHardNumbers.size()]},
                                {"stock", kHardNumbers[(i + 2) % kHardNumbers.size()]},
                                {"min_stock", 7},
                                {"notes", kHardTexts[(i + 2) % kHardTexts.size()]}}}});
    }
    const Json before = records("get_products");
    const fs::path file = path("商品.csv");
    EXPECT_EQ(ok("export_csv", {{"kind", "products"}, {"path", file.string()}}), Json({{"rows", kHardTexts.size()}}));

    // Raw SQL empties the table, so every reimported row is new rather than skipped.
    sql("DELETE FROM products");
    // Preview counts every row valid and must not write, as the zero count after it shows.
    const Json preview = ok("preview_csv_import", {{"kind", "products"}, {"path", file.string()}});
    EXPECT_EQ(preview["rows"], kHardTexts.size());
    EXPECT_EQ(preview["valid"], kHardTexts.size());
    EXPECT_EQ(preview["invalid_count"], 0);
    EXPECT_EQ(sql_int("SELECT COUNT(*) FROM products"), 0);

    EXPECT_EQ(ok("import_csv", {{"kind", "products"}, {"path", file.string()}, {"on_existing", "skip"}}),
              Json({{"inserted", kHardTexts.size()}, {"updated", 0}, {"skipped", 0}, {"invalid", 0}}));
    // Equality with the snapshot means quoting, formula protection and number formatting all undo
    // exactly.
    EXPECT_EQ(records("get_products"), before);
}

TEST_F(CsvTest, SuppliersAndCustomersRoundTrip) {
    // The same round trip runs once per kind; command and table names are built from the kind
    // string.
    for (const std::string kind : {"supplier", "customer"}) {
        for (std::size_t i = 0; i < kHardTexts.size(); ++i)
            ok("create_" + kind, {{kind,
                                   {{"name", "名" + std::to_string(i) + kHardTexts[i]},
                                    {"contact", kHardTexts[(i + 1) % kHardTexts.size()]},
                                    {"phone", "+86 138-0000-000" + std::to_string(i)},
                                    {"address", kHardTexts[(i + 3) % kHardTexts.size()]},
                                    {"notes", kHardTexts[(i + 4) % kHardTexts.size()]}}}});
        const Json before = records("get_" + kind + "s");
        const fs::path file = path(kind + ".csv");
        ok("export_csv", {{"kind", kind + "s"}, {"path", file.string()}});
        sql("DELETE FROM " + kind + "s");
        ok("import_csv", {{"kind", kind + "s"}, {"path", file.string()}, {"on_existing", "skip"}});
        EXPECT_EQ(records("get_" + kind + "s"), before) << kind;
    }
}

TEST_F(CsvTest, ExportIsUtf8WithBomCrLfAndChineseHeads) {
    ok("create_product", {{"product",
                           {{"name", "苹果, 红"},
                            {"category", "水果"},
                            {"unit", "斤"},
                            {"buy_price", 2.5},
                            {"sell_price", 4},
                            {"stock", 10},
                            {"min_stock", 0},
                            {"notes", "说\"甜\""}}}});
    const fs::path file = path("p.csv");
    ok("export_csv", {{"kind", "products"}, {"path", file.string()}});
    const std::string text = read_file(file);
    // The file begins with a UTF-8 BOM and the Chinese heads, and every line ends in CRLF.
    const std::string head = "\xEF\xBB\xBF商品名称,分类,单位,进价,售价,库存,最低库存,备注,创建时间,更新时间\r\n";
    ASSERT_EQ(text.substr(0, head.size()), head);
    // A cell containing a comma is quoted, inner quotes are doubled, and numbers print without
    // trailing zeros. The comparison stops at the comma before the time columns, which depend on
    // the clock.
    const std::string row = "\"苹果, 红\",水果,斤,2.5,4,10,0,\"说\"\"甜\"\"\",";
    EXPECT_EQ(text.substr(head.size(), row.size()), row);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

TEST_F(CsvTest, MovementsExportWithNamesAndPartiesInTheirOrder) {
    const std::string apple = product("苹果")["id"];
    const std::string supplier =
        ok("create_supplier",
           {{"supplier", {{"name", "果园"}, {"contact", ""}, {"phone", ""}, {"address", ""}, {"notes", ""}}}})["id"];
    // Amounts are quantity times price: 5 × 2 = 10, 1 × 3 = 3 and 2 × 4.5 = 9. The second entry
    // has no supplier, so that column is empty.
    stock_in(apple, 5, 2, supplier);
    stock_in(apple, 1, 3);
    stock_out(apple, 2, 4.5);
    const fs::path in = path("in.csv"), out = path("out.csv");
    EXPECT_EQ(ok("export_csv", {{"kind", "stock_in"}, {"path", in.string()}}), Json({{"rows", 2}}));
    EXPECT_EQ(ok("export_csv", {{"kind", "stock_out"}, {"path", out.string()}}), Json({{"rows", 1}}));
    std::vector<std::string> lines;
    std::istringstream text(read_file(in));
    // The first column is cut off before comparing. getline splits on \n only, so each kept line
    // still ends in \r.
    for (std::string line; std::getline(text, line);) lines.push_back(line.substr(line.find(',') + 1));
    EXPECT_EQ(lines, (std::vector<std::string>{"商品名称,供应商,数量,单价,金额,备注\r", "苹果,果园,5,2,10,\r",
                                               "苹果,,1,3,3,\r"}));
    // Stock-out rows are found by searching the file and use the customer head.
    EXPECT_NE(read_file(out).find(",商品名称,客户,数量,单价,金额,备注\r\n"), std::string::npos);
    EXPECT_NE(read_file(out).find(",苹果,,2,4.5,9,\r\n"), std::string::npos);
}

TEST_F(CsvTest, PreviewMarksInvalidRowsWithTheirLinesAndWritesNothing) {
    const fs::path file = path("in.csv");
    write_file(file,
               "\xEF\xBB\xBF名称,进价,颜色,stock\r\n"  // line 1: "名称" and a field name as heads
               "苹果,2.5,红,10\r\n"                    // 2
               ",3,绿,1\r\n"                           // 3: no name
               "\"梨\n两行\",abc,黄,1\r\n"             // 4-5: a name over two lines, a bad number
               "\r\n"                                  // 6: blank
               "香蕉,1,黄,-2\r\n"                      // 7: negative
               "苹果,3,红,1\r\n"                       // 8: repeats a name
               "葡萄, 4 \n");                          // 9: spaces around a number, no last columns
    const Json p = ok("preview_csv_import", {{"kind", "products"}, {"path", file.string()}});
    // Heads match either by Chinese label or by field name; the unknown colour head maps to null
    // and is ignored.
    EXPECT_EQ(p["columns"], Json::parse(R"([{"head":"名称","field":"name"},{"head":"进价","field":"buy_price"},
        {"head":"颜色","field":null},{"head":"stock","field":"stock"}])"));
    EXPECT_EQ(p["rows"], 6);
    EXPECT_EQ(p["valid"], 3);
    EXPECT_EQ(p["existing"], 1);
    EXPECT_EQ(p["invalid_count"], 3);
    EXPECT_EQ(p["invalid"], Json::parse(R"([{"line":3,"reason":"缺少名称"},
        {"line":4,"reason":"「进价」不是数字: abc"},{"line":7,"reason":"「库存」不能为负数: -2"}])"));
    ASSERT_EQ(p["preview"].size(), 6u);
    // Cells keep the embedded newline and the raw bad number, and the reason is attached to the
    // row.
    EXPECT_EQ(p["preview"][2], Json::parse(R"({"line":4,"cells":["梨\n两行","abc","黄","1"],
        "reason":"「进价」不是数字: abc"})"));
    EXPECT_EQ(p["preview"][5]["line"], 9);
    EXPECT_EQ(sql_int("SELECT COUNT(*) FROM products"), 0);

    EXPECT_EQ(ok("import_csv", {{"kind", "products"}, {"path", file.string()}, {"on_existing", "update"}}),
              Json({{"inserted", 2}, {"updated", 1}, {"skipped", 0}, {"invalid", 3}}));
    EXPECT_EQ(sql_text("SELECT buy_price || '/' || stock || '/' || unit FROM products WHERE name = '苹果'"),
              "3.0/10.0/个");
    // The spaces in " 4 " are trimmed before the number is parsed.
    EXPECT_EQ(sql_text("SELECT buy_price FROM products WHERE name = '葡萄'"), "4.0");
}

TEST_F(CsvTest, NumbersBeyondTheBooksRangeAreInvalidRows) {
    const fs::path file = path("huge.csv");
    // 1e15 is accepted and 1e16 is not; plain LF endings and a missing BOM are also accepted.
    write_file(file, "名称,进价,库存\n大数,1e16,1\n正好,1e15,1\n");
    const Json p = ok("preview_csv_import", {{"kind", "products"}, {"path", file.string()}});
    EXPECT_EQ(p["valid"], 1);
    EXPECT_EQ(p["invalid"], Json::parse(R"([{"line":2,"reason":"「进价」超出范围（最大 1e15）: 1e16"}])"));
}

TEST_F(CsvTest, ExistingNamesAreSkippedOrUpdatedAndStockIsKept) {
    ok("create_product", {{"product",
                           {{"name", "苹果"},
                            {"category", "水果"},
                            {"unit", "斤"},
                            {"buy_price", 1},
                            {"sell_price", 2},
                            {"stock", 5},
                            {"min_stock", 1},
                            {"notes", "旧"}}}});
    const fs::path file = path("in.csv");
    write_file(file, "商品名称,进价,库存,备注\n苹果,9,99,新\n香蕉,3,4,\n");

    // 苹果 exists, so it is skipped untouched; 香蕉 is new and takes the file's stock 4 and the
    // default unit.
    EXPECT_EQ(ok("import_csv", {{"kind", "products"}, {"path", file.string()}, {"on_existing", "skip"}}),
              Json({{"inserted", 1}, {"updated", 0}, {"skipped", 1}, {"invalid", 0}}));
    EXPECT_EQ(sql_text("SELECT buy_price || '/' || stock || '/' || notes FROM products WHERE name = '苹果'"),
              "1.0/5.0/旧");
    EXPECT_EQ(sql_text("SELECT stock || '/' || unit FROM products WHERE name = '香蕉'"), "4.0/个");

    EXPECT_EQ(ok("import_csv", {{"kind", "products"}, {"path", file.string()}, {"on_existing", "update"}}),
              Json({{"inserted", 0}, {"updated", 2}, {"skipped", 0}, {"invalid", 0}}));
    // The file's columns change; the others (category, unit, prices not in it) and the stock stay.
    EXPECT_EQ(sql_text("SELECT buy_price || '/' || sell_price || '/' || stock || '/' || category || '/' || notes "
                       "FROM products WHERE name = '苹果'"),
              "9.0/2.0/5.0/水果/新");
}

TEST_F(CsvTest, ImportStoresTheClocksTime) {
    product("苹果");
    const fs::path products = path("products.csv"), suppliers = path("suppliers.csv");
    write_file(products, "商品名称,备注\n苹果,新\n香蕉,\n");
    write_file(suppliers, "名称\n甲\n");

    // Import stamps times from the clock set here, not the wall clock. 苹果 was created before this
    // point and keeps its kNow times when skipped.
    set_now("2026-07-01 08:00:00");
    ok("import_csv", {{"kind", "products"}, {"path", products.string()}, {"on_existing", "skip"}});
    ok("import_csv", {{"kind", "suppliers"}, {"path", suppliers.string()}, {"on_existing", "skip"}});
    const std::string times = "SELECT created_at || '/' || updated_at FROM products WHERE name = ";
    EXPECT_EQ(sql_text(times + "'香蕉'"), "2026-07-01 08:00:00/2026-07-01 08:00:00");
    EXPECT_EQ(sql_text("SELECT created_at FROM suppliers WHERE name = '甲'"), "2026-07-01 08:00:00");
    EXPECT_EQ(sql_text(times + "'苹果'"), std::string(kNow) + "/" + kNow);

    // An update refreshes updated_at only.
    set_now("2026-07-02 17:30:05");
    ok("import_csv", {{"kind", "products"}, {"path", products.string()}, {"on_existing", "update"}});
    EXPECT_EQ(sql_text(times + "'苹果'"), std::string(kNow) + "/2026-07-02 17:30:05");
    EXPECT_EQ(sql_text(times + "'香蕉'"), "2026-07-01 08:00:00/2026-07-02 17:30:05");
}

TEST_F(CsvTest, FailuresSayWhyAndWriteNothing) {
    product("原有");
    write_file(path("nohead.csv"), "颜色,大小\n红,大\n");
    write_file(path("gbk.csv"), "\xc3\xfb\xb3\xc6,\xbd\xf8\xbc\xdb\n\xc6\xbb\xb9\xfb,1\n");  // 名称,进价 in GBK
    write_file(path("empty.csv"), "");
    // The cases are a missing name head, non-UTF-8 bytes, an empty file, an unreadable path, a
    // kind that cannot be imported and an unknown kind. Prefixes ending in ": " or a space are
    // followed by a detail.
    const std::vector<std::pair<Json, std::string>> cases = {
        {{{"kind", "products"}, {"path", path("nohead.csv").string()}},
         "文件错误: 第 1 行应是列名，但没有「商品名称」列（或 name 列）"},
        {{{"kind", "products"}, {"path", path("gbk.csv").string()}},
         "文件错误: 文件不是 UTF-8 编码，请在表格程序中另存为「CSV UTF-8」后再导入"},
        {{{"kind", "products"}, {"path", path("empty.csv").string()}}, "文件错误: 文件是空的: "},
        {{{"kind", "products"}, {"path", path("missing.csv").string()}}, "文件错误: 无法读取 "},
        {{{"kind", "stock_in"}, {"path", path("nohead.csv").string()}}, "文件错误: 只能导入商品、供应商或客户"},
        {{{"kind", "goods"}, {"path", path("nohead.csv").string()}}, "文件错误: 未知的数据类型: goods"},
    };
    for (const auto& [args, start] : cases) {
        Json a = args;
        a["on_existing"] = "skip";
        const std::string answer = err("import_csv", a);
        EXPECT_EQ(answer.rfind(start, 0), 0u) << answer;
    }
    // No failure wrote a row; only the product made at the start remains.
    EXPECT_EQ(sql_int("SELECT COUNT(*) FROM products"), 1);
    // An unknown on_existing value is rejected with a message that names the parameter.
    EXPECT_NE(err("import_csv", {{"kind", "products"}, {"path", "x"}, {"on_existing", "merge"}}).find("on_existing"),
              std::string::npos);

    // Export does not create missing directories: it fails and leaves no directory behind.
    EXPECT_EQ(err("export_csv", {{"kind", "products"}, {"path", path("no/dir/x.csv").string()}})
                  .rfind("文件错误: 无法创建文件 ", 0),
              0u);
    EXPECT_FALSE(fs::exists(path("no")));
}

TEST_F(CsvTest, ExportStepsUntilDoneAndCancelLeavesNoFile) {
    for (int i = 0; i < 20; ++i) product("商品" + std::to_string(i));
    const fs::path file = path("p.csv");
    Json progress =
        ok("start_task", {{"task", {{"type", "export_csv"}, {"kind", "products"}, {"path", file.string()}}}});
    // start_task reports zero of twenty before any step. One step_task then finishes all twenty
    // and carries the export's usual result.
    EXPECT_EQ(progress, Json::parse(R"({"stage":"exporting","done":0,"total":20,"finished":false,"result":null})"));
    progress = ok("step_task");
    EXPECT_EQ(progress, Json::parse(R"({"stage":"exporting","done":20,"total":20,"finished":true,
        "result":{"rows":20}})"));

    ok("start_task", {{"task", {{"type", "export_csv"}, {"kind", "products"}, {"path", path("c.csv").string()}}}});
    // An export in progress writes to a .part file beside the target. Cancelling removes it, and
    // nothing appears under the target name.
    EXPECT_TRUE(fs::exists(path("c.csv.part")));
    ok("cancel_task");
    EXPECT_FALSE(fs::exists(path("c.csv.part")));
    EXPECT_FALSE(fs::exists(path("c.csv")));
}

TEST(CsvCells, ProtectionIsUndoneExactly) {
    // Every text survives protect followed by unprotect. A quote is added before a leading '=' and
    // before an already-quoted '=', but not before a quote followed by a letter.
    for (const std::string text : {"=1+1", "'=1", "''=1", "'", "'a", "+", "-5", "@", "\tx", "a=b", "", "文本"}) {
        EXPECT_EQ(csv::unprotect_cell(csv::protect_cell(text)), text);
    }
    EXPECT_EQ(csv::protect_cell("=1+1"), "'=1+1");
    EXPECT_EQ(csv::protect_cell("'=1"), "''=1");
    EXPECT_EQ(csv::protect_cell("'a"), "'a");
}

}  // namespace
}  // namespace kestrova::test
