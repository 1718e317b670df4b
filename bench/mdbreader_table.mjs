// Reads one table with npm mdb-reader and writes it as CSV-like lines, so
// that it does the same work as the other dumps. Arguments: FILE INDEX,
// INDEX being the table's position in catalog order (mdb-reader decodes
// Jet 3 names as code page 1252, so a Japanese name cannot be passed).
import { readFileSync, writeSync } from "node:fs";
import MDBReader from "mdb-reader";

const reader = new MDBReader(readFileSync(process.argv[2]));
const name = reader.getTableNames()[Number(process.argv[3])];
const table = reader.getTable(name);
const columns = table.getColumnNames();
const cell = (v) => {
  if (v === null || v === undefined) return "";
  if (typeof v === "string") return '"' + v.replaceAll('"', '""') + '"';
  if (v instanceof Date) return v.toISOString();
  if (Buffer.isBuffer(v)) return v.toString("hex");
  return String(v);
};
let out = columns.join(",") + "\r\n";
let rows = 0;
for (const row of table.getData()) {
  out += columns.map((c) => cell(row[c])).join(",") + "\r\n";
  if (++rows % 4096 === 0) {
    writeSync(1, out);
    out = "";
  }
}
writeSync(1, out);
