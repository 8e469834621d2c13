// Reads a score database with mdb-reader (an independent Jet reader in JavaScript) and
// compares every row with mdb-export's output of the same file.
// Run on demand: npm install mdb-reader, then
//   node compare.mjs pelund.dcd [password]
import MDBReader from "mdb-reader";
import { readFileSync } from "fs";
import { execFileSync } from "child_process";

const [file, password = "plumtea"] = process.argv.slice(2);
const reader = new MDBReader(readFileSync(file));
if (reader.getPassword() !== password) {
  console.log(`password differs: ${JSON.stringify(reader.getPassword())}`);
  process.exit(1);
}
const rows = reader.getTable("成绩").getData();
const exported = execFileSync("mdb-export", ["-Q", "-d", "\t", file, "成绩"], { maxBuffer: 1 << 30 })
  .toString().split("\n").slice(1).filter((line, i, all) => i < all.length - 1);
const shown = (v) => (v === null ? "" : String(v));
let differences = 0;
rows.forEach((row, i) => {
  const line = Object.values(row).map(shown).join("\t");
  if (line !== exported[i] && differences++ < 3) console.log(`row ${i}: ${line} | ${exported[i]}`);
});
if (rows.length !== exported.length) differences++;
console.log(`${file}: ${rows.length} rows read, ${exported.length} exported, ${differences} differences`);
process.exit(differences ? 1 : 0);
