// Roster workbooks: the column schema and value parsers, the sheet building
// blocks, the homeroom input files with their snapshot, the roster template
// and the text-box notice. The spreadsheet library itself is loaded on the
// first workbook operation (see excel.ts).
export * from './schema';
export * from './parsers';
export * from './blocks';
export * from './snapshot';
export * from './textBox';
export * from './inputTemplate';
export * from './rosterTemplate';
export * from './resultReport';
export { loadExcel, newWorkbook, readWorkbook, type Cell, type ExcelJS, type Workbook, type Worksheet } from './excel';
