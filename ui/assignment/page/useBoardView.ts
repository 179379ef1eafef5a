// What the adjustment page shows of the working mapping: the class columns
// (a column whose cards did not change keeps its list, so it draws nothing
// anew), ranks, the finder's items and marks, the spread table, the open
// problems, the selected student's relations and swap suggestions.
import { useMemo, useRef } from 'react';
import type { BanGroup, Student } from '../../api/types';
import { prevClassSpreadTable } from '../../engine/checks';
import { classOf, type StudentToBan } from '../../engine/classMap';
import { className, type BanConfig } from '../../engine/config';
import type { EngineStudent } from '../../engine/input';
import { swapSuggestions, type SwapSuggestion } from '../../engine/moves';
import { boardColumns, nameRanks, prevClassRanks, rankLabel, relationsOf, scanProblems, type BoardColumn, type ProblemScan } from '../adjustPage';
import { findStudents, numberLabel, type FinderItem } from '../finder';

interface ViewInput {
  students: readonly Student[];
  records: readonly EngineStudent[];
  groups: readonly BanGroup[];
  config: BanConfig | null;
  names: readonly string[];
  working: StudentToBan;
  ready: boolean;
  selected: EngineStudent | null;
  /** Swap suggestions wanted (switch on, not locked). */
  hints: boolean;
  findQuery: string;
}

/** The board's columns; a move redraws only the columns it changed. */
function useColumns(records: readonly EngineStudent[], working: StudentToBan, config: BanConfig | null, names: readonly string[], ready: boolean) {
  const ranks = useMemo(() => nameRanks(records), [records]);
  const previous = useRef<{ over: unknown[]; columns: BoardColumn[] }>({ over: [], columns: [] });
  return useMemo((): BoardColumn[] => {
    if (!config || !ready) return [];
    const over = [ranks, config, names];
    const last = previous.current;
    const same = over.every((v, i) => v === last.over[i]);
    const columns = boardColumns(records, working, config, names, ranks, same ? last.columns : []);
    previous.current = { over, columns };
    return columns;
  }, [records, ranks, working, config, names, ready]);
}

export function useBoardView({ students, records, groups, config, names, working, ready, selected, hints, findQuery }: ViewInput) {
  const columns = useColumns(records, working, config, names, ready);
  const ranks = useMemo(() => prevClassRanks(records, config?.criterion), [records, config]);
  const rankName = config?.criterion === 'NAME' ? null : rankLabel(config?.criterion);

  const finderItems = useMemo(
    (): FinderItem[] =>
      students.map((s) => {
        const ban = classOf(working, s.id);
        return { student: s, no: numberLabel(s), banName: ban !== null && config ? className(ban, config) : null };
      }),
    [students, working, config],
  );
  const found = useMemo(() => new Set(findStudents(findQuery, finderItems).map((f) => f.student.id)), [findQuery, finderItems]);
  const spreadTable = useMemo(() => (config && ready ? prevClassSpreadTable(records, working, config) : null), [config, ready, records, working]);
  const scan = useRef<ProblemScan | null>(null);
  const problems = useMemo(() => {
    if (!config || !ready) return [];
    scan.current = scanProblems(records, groups, working, config, scan.current);
    return scan.current.problems;
  }, [config, ready, records, groups, working]);
  const relations = useMemo(() => (selected ? relationsOf(selected, records, groups) : new Map<number, string>()), [selected, records, groups]);
  const suggestions = useMemo(() => {
    const out = new Map<number, SwapSuggestion>();
    if (!hints || !selected || !config || !ready) return out;
    for (const s of swapSuggestions(records, groups, working, selected.id, config, { perBan: 1 })) out.set(s.id, s);
    return out;
  }, [hints, selected, config, ready, records, groups, working]);

  return { columns, ranks, rankName, finderItems, found, spreadTable, problems, relations, suggestions };
}
