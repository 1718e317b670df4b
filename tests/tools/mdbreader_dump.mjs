// Dumps every table of a Jet file as mdb-reader reads it (with the password
// given after the file, if any), one line per item:
//   T <tab> name <tab> rowCount
//   C <tab> column names...
//   R <tab> values...
// Values: "-" NULL, "b:1"/"b:0", "n:" number, "c:" currency text,
// "d:" milliseconds since 1970 (mdb-reader's reading of the date),
// "x:" hex bytes, "t:" hex of the UTF-8 text.
import { readFileSync } from "node:fs";
import MDBReader from "mdb-reader";

const hex = (buf) => Buffer.from(buf).toString("hex").toUpperCase();
const enc = (v) => {
  if (v === null || v === undefined) return "-";
  if (typeof v === "boolean") return v ? "b:1" : "b:0";
  if (typeof v === "number") return "n:" + String(v);
  if (typeof v === "bigint") return "n:" + v.toString();
  if (v instanceof Date) return "d:" + v.getTime();
  if (Buffer.isBuffer(v) || v instanceof Uint8Array) return "x:" + hex(v);
  if (typeof v === "string") return "t:" + hex(Buffer.from(v, "utf8"));
  return "?:" + String(v);
};

const password = process.argv[3];
const reader = new MDBReader(readFileSync(process.argv[2]), password === undefined ? {} : { password });
const out = [];
for (const name of reader.getTableNames()) {
  const table = reader.getTable(name);
  const columns = table.getColumns();
  out.push(["T", name, table.rowCount].join("\t"));
  out.push(["C", ...columns.map((c) => c.name + ":" + c.type)].join("\t"));
  for (const row of table.getData()) {
    out.push(["R", ...columns.map((c) => (c.type === "currency" && row[c.name] !== null ? "c:" + row[c.name] : enc(row[c.name])))].join("\t"));
  }
}
process.stdout.write(out.join("\n") + "\n");
