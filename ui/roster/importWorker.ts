// Reads one roster workbook off the window's thread, so that the window keeps
// painting while a large or hostile file is read. Answers what
// `importRosterWorkbook` gives (see importFile.ts).
import { answerImport, type ImportReply, type ImportRequest } from './importFile';

interface WorkerScope {
  onmessage: ((e: MessageEvent<ImportRequest>) => void) | null;
  postMessage(reply: ImportReply): void;
}

const scope = self as unknown as WorkerScope;

scope.onmessage = (e) => {
  void answerImport(e.data).then((reply) => scope.postMessage(reply));
};
