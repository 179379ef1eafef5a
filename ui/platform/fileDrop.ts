/** True for drags that carry files (not text or page elements). */
function carriesFiles(dt: DataTransfer | null): boolean {
  const types = Array.from(dt?.types ?? []);
  return types.includes('Files') || types.includes('text/uri-list');
}

/**
 * Refuses files dropped anywhere but a drop zone, so the web view never
 * navigates to a dropped file. Drop zones call preventDefault first.
 */
export function blockFileDrop(target: Window = window): () => void {
  const onDragOver = (e: DragEvent) => {
    if (e.defaultPrevented || !carriesFiles(e.dataTransfer)) return;
    e.preventDefault();
    if (e.dataTransfer) e.dataTransfer.dropEffect = 'none';
  };
  const onDrop = (e: DragEvent) => {
    if (e.defaultPrevented || !carriesFiles(e.dataTransfer)) return;
    e.preventDefault();
  };
  target.addEventListener('dragover', onDragOver);
  target.addEventListener('drop', onDrop);
  return () => {
    target.removeEventListener('dragover', onDragOver);
    target.removeEventListener('drop', onDrop);
  };
}
