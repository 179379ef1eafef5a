// Benchmark: recompose, repolish and recheck a whole class, as the composer
// page does on every change of its state.
import { checkClassComments, type ClassEntry } from '../checks';
import { composeAndPolish, type Pick } from '../compose';
import { detailsOf, phraseTags, suggestionsOf } from '../phraseBank';

function classPicks(studentNo: number): Pick[] {
  // Six tags per student, spread over the categories, each with its first
  // suggestion and every detail: heavier than a teacher's usual pick.
  const picks: Pick[] = [];
  for (let k = 0; k < 6; k++) {
    const tag = phraseTags[(studentNo * 7 + k * 13) % phraseTags.length];
    picks.push({
      tagId: tag.id,
      example: suggestionsOf(tag)[studentNo % Math.max(1, suggestionsOf(tag).length)] ?? '',
      details: detailsOf(tag.id).map((d) => d.id),
      lead: '',
    });
  }
  return picks;
}

export function main(): void {
  const students = 60;
  const rounds = 20;
  const times: number[] = [];
  for (let r = 0; r < rounds; r++) {
    const start = performance.now();
    const entries: ClassEntry[] = [];
    for (let no = 1; no <= students; no++) {
      const c = composeAndPolish({ picks: classPicks(no), studentNo: no, shuffle: r });
      entries.push({ key: String(no - 1), label: `${no}번`, name: '', text: c.text });
    }
    checkClassComments(entries, 900);
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  const median = times[Math.floor(times.length / 2)];
  console.log(`class of ${students}, 6 picks each: median ${median.toFixed(1)} ms, worst ${times[times.length - 1].toFixed(1)} ms over ${rounds} rounds`);
}
