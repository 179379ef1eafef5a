// Reads one roster workbook off the window's thread, so that the window keeps
// painting while a large or hostile file is read. Answers what
// `importRosterWorkbook` gives (see importFile.ts); one worker reads file
// after file, and may be asked to load the workbook library ahead of the first.
import { loadExcel } from '../sheets/excel';
import { answerImport, type ImportReply, type ImportRequest, type WarmRequest } from './importFile';

interface WorkerScope {
  onmessage: ((e: MessageEvent<ImportRequest | WarmRequest>) => void) | null;
  postMessage(reply: ImportReply | 'warm'): void;
}

const scope = self as unknown as WorkerScope;

scope.onmessage = (e) => {
  const req = e.data;
  if ('warm' in req) {
    void loadExcel().then(() => scope.postMessage('warm'), () => scope.postMessage('warm'));
    return;
  }
  void answerImport(req).then((reply) => scope.postMessage(reply));
};
