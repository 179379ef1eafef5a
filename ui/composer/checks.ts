// Checks of a finished comment before it goes into 나이스: byte limit, words the
// record-writing guidelines forbid, sensitive and labelling wording, blanks,
// endings, special marks, particles, other students' names and near-duplicates
// across a class. Everything here warns; nothing blocks.
import { flowFixes, splitSentences } from './compose';
import { syllableFinal } from './korean';
import type { CheckIssue, CheckLevel } from './types';

export type SchoolLevel = 'ELEMENTARY' | 'SECONDARY' | 'CUSTOM';

interface SchoolLevelPreset {
  id: SchoolLevel;
  label: string;
  /** Bytes; null means no limit (CUSTOM takes the page's own number). */
  limit: number | null;
  note: string | null;
}

export const schoolLevelPresets: readonly SchoolLevelPreset[] = [
  {
    id: 'ELEMENTARY',
    label: '초등학교',
    limit: null,
    note: '초등은 "시스템상 입력 가능한 범위에서 별도의 글자수 제한 없음" — 2026 초등 기재요령 150쪽',
  },
  {
    id: 'SECONDARY',
    label: '중·고등학교 (300자)',
    limit: 900,
    note: '2026 기재요령 행동특성 및 종합의견 500자 → 300자 (학교생활기록부 종합지원센터 답변 2026-05-10). 나이스 반영 시점은 학교에서 확인',
  },
  { id: 'CUSTOM', label: '직접 정하기', limit: null, note: null },
];

/** The byte limit of a school level; CUSTOM uses customBytes when above 0. */
export function limitBytesOf(level: SchoolLevel, customBytes: number): number | null {
  if (level === 'CUSTOM') return customBytes > 0 ? customBytes : null;
  return schoolLevelPresets.find((p) => p.id === level)!.limit;
}

/** What the custom-bytes input stores: the whole part, negative or unreadable input as 0. */
export function parseCustomBytes(input: string | number): number {
  const n = typeof input === 'number' ? input : Number(String(input).trim() === '' ? NaN : input);
  if (!Number.isFinite(n)) return 0;
  return Math.max(0, Math.trunc(n));
}

const normalizeBreaks = (text: string) => text.replace(/\r\n?/gu, '\n');

/** Bytes as 나이스 counts them: UTF-8, every line break one LF. */
export function utf8ByteCount(text: string): number {
  let bytes = 0;
  for (const ch of normalizeBreaks(text)) {
    const c = ch.codePointAt(0)!;
    bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  }
  return bytes;
}

/** Characters (code points), every line break one LF. */
export function charCount(text: string): number {
  return [...normalizeBreaks(text)].length;
}

const LEVEL_ORDER: Record<CheckLevel, number> = { error: 0, warn: 1, info: 2 };

/** Errors, then warnings, then info; each level keeps its order. */
function sortIssues(issues: readonly CheckIssue[]): CheckIssue[] {
  return issues
    .map((issue, i) => ({ issue, i }))
    .sort((a, b) => LEVEL_ORDER[a.issue.level] - LEVEL_ORDER[b.issue.level] || a.i - b.i)
    .map((x) => x.issue);
}

export function countByLevel(issues: readonly CheckIssue[]): { error: number; warn: number; info: number } {
  const counts = { error: 0, warn: 0, info: 0 };
  for (const issue of issues) counts[issue.level]++;
  return counts;
}

const groupDigits = (n: number) => n.toLocaleString('ko-KR');

const BANNED_REF = '2026 초등 기재요령 17~18쪽 — 행동특성 및 종합의견을 포함해 어떤 항목에도 기재 불가';

interface Rule {
  code: string;
  level: CheckLevel;
  pattern: RegExp;
  message: string;
  ref?: string;
}

const FAMILY = '아버지|어머니|아빠|엄마|부모님|부모|할아버지|할머니|외삼촌|삼촌|이모|고모|부친|모친|형|누나|언니|오빠';
const OCCUPATION =
  '의사|변호사|교수|판사|검사|회장|사장|대표|교장|교감|교사|공무원|군인|경찰|간호사|목사|기자|직업|직장|회사원|사업';

/** The word rules, in the order they are checked; each reports its first match only. */
const checkRules: readonly Rule[] = [
  {
    code: 'BANNED',
    level: 'error',
    pattern:
      /(?<![A-Za-z0-9_])(?:TOEIC|TOEFL|TEPS|HSK|JLPT|JPT)(?![A-Za-z0-9_])|DELF|DALF|TestDaF|TORFL|DELE|토익|토플|텝스|한자\s*능력\s*검정|한자\s*급수|한자\s*자격|상공회의소\s*한자|실용\s*한자/iu,
    message: '공인어학시험·한자 급수 — 기재 불가',
    ref: `${BANNED_REF} (가)`,
  },
  {
    code: 'BANNED',
    level: 'error',
    pattern:
      /금상|은상|동상|최우수상|우수상|장려상|입상|표창|감사장|공로상|대상을\s*(?:받|수상)|수상(?!\s*(?:안전|스키|레저|구조|생존)|한\s*(?:행동|사람|점|모습|낌새|기색|느낌|태도|일)|하게|해\s*보|쩍|히)/u,
    message: '수상·표창 실적 — 기재 불가 (교내·외 대회, 교외상 모두)',
    ref: `${BANNED_REF} (나·다)`,
  },
  {
    code: 'BANNED',
    level: 'warn',
    pattern: /[가-힣]*대회(?:에|에서|를|에\s*나가|\s*참가|\s*출전|\s*참여)/u,
    message: '대회 참여 사실 — 기재 불가. 학교 행사(운동회·학예회 등)라면 행사 이름으로 쓰세요',
    ref: `${BANNED_REF} (나)`,
  },
  {
    code: 'BANNED',
    level: 'error',
    pattern: /인증\s*시험|급수\s*시험|자격증|검정\s*시험/u,
    message: '인증시험 참여 사실·성적 — 기재 불가',
    ref: `${BANNED_REF} (라)`,
  },
  { code: 'BANNED', level: 'error', pattern: /논문|학회/u, message: '논문·학회 발표 — 기재 불가', ref: `${BANNED_REF} (바)` },
  {
    code: 'BANNED',
    level: 'error',
    pattern: /출간|출판|책을\s*펴냄|책을\s*펴내/u,
    message: '도서 출간 — 기재 불가',
    ref: `${BANNED_REF} (사)`,
  },
  {
    code: 'BANNED',
    level: 'error',
    pattern: /특허|실용\s*신안|(?:상표|디자인)\s*(?:출원|등록)/u,
    message: '지식재산권 출원·등록 — 기재 불가',
    ref: `${BANNED_REF} (아)`,
  },
  {
    code: 'BANNED',
    level: 'warn',
    pattern: /해외\s*(?:봉사|연수|활동|캠프|여행)|어학\s*연수|유학/u,
    message: '해외 활동실적 — 기재 불가 (재외 한국학교의 학교 교육활동은 해당하지 않을 수 있음)',
    ref: `${BANNED_REF} (자)`,
  },
  {
    code: 'BANNED',
    level: 'error',
    pattern: new RegExp(`(?<=^|[\\s,(])(?:${FAMILY})[가-힣\\s]{0,6}?(?:${OCCUPATION})`, 'u'),
    message: '부모(친인척)의 사회·경제적 지위를 암시하는 내용 — 기재 불가',
    ref: `${BANNED_REF} (차)`,
  },
  { code: 'BANNED', level: 'error', pattern: /장학금|장학생/u, message: '장학생·장학금 — 기재 불가', ref: `${BANNED_REF} (카)` },
  {
    code: 'BANNED',
    level: 'error',
    pattern:
      /[가-힣]{1,8}대학교|학원|과외|학습지\s*(?:선생님|교사|회원|방문|공부)|방문\s*학습|구몬|눈높이|윤선생|밀크T|엘리하이|아이스크림\s*홈런/u,
    message: '특정 대학·기관·상호·강사명 — 기재 불가',
    ref: `${BANNED_REF} (타)`,
  },
  {
    code: 'VIOLENCE',
    level: 'info',
    pattern: /학교\s*폭력|학폭|가해\s*학생|피해\s*학생|출석\s*정지|제\s*17\s*조|심의\s*위원회|서면\s*사과|접촉\s*(?:및\s*)?(?:협박\s*)?금지/u,
    message: '학교폭력 관련 조치사항은 기재요령에 따라 나이스에서 직접 다룹니다 — 이 도구로 쓰지 마세요',
    ref: '2026 초등 기재요령 101~102쪽',
  },
  {
    code: 'SENSITIVE',
    level: 'warn',
    pattern:
      /[Aa][Dd][Hh][Dd]|자폐|우울증|장애\s*(?:학생|아동|판정|등급|진단)|장애가\s*있|진단(?:을|\s*받|명|서)|약을\s*(?:먹|복용)|심리\s*치료|병원\s*치료|이혼|한부모|기초\s*수급|탈북/u,
    message: '건강·진단·가정 환경 같은 민감한 내용 — 행발에 꼭 필요한지 살펴보세요',
  },
  {
    code: 'STIGMA',
    level: 'warn',
    pattern:
      /산만(?:함|하|한)|이기적|거짓말을\s*(?:자주|잘|함)|폭력적|공격적|게으름|게으르|불성실|버릇\s*없|버릇이\s*없|문제아|문제\s*행동|말썽|나쁜\s*아이|나쁜\s*학생|고집이\s*셈|고집이\s*세|욕심이\s*많|잘난\s*척/u,
    message: '단정하는 말 — 언제·어떤 상황에서 무엇을 했는지로 바꿔 쓰기를 권장합니다',
    ref: '2026 초등 기재요령 101쪽 — 부정적 행동특성은 구체적으로 드러나도록 누가기록 권장',
  },
];

const DIFFICULTY_WORDS = [
  '어려움', '어려워', '부족', '못함', '못하', '짧은 편', '흩어', '다툼', '다투', '속상', '빠뜨', '잃어버', '산만', '이기적',
  '공격적', '거칠', '서두르', '실수가', '망설', '끼어들', '포기하려',
];
const GROWTH_WORDS = [
  '노력', '연습', '지도하', '돕고', '익히고', '기르고', '격려', '나아', '좋아지', '늘어', '성장', '발전', '개선', '키우고', '고쳐',
];

const SPECIAL_MARK = /[\u2460-\u2473\u2776-\u277f※★☆●○■□◆◇▶▷►•◎△▲▽▼→←↑↓【】[\]<>《》〈〉#*]/u;
const LIST_MARKER = /^[ \t]*(\d+[.)]|[-*•])[ \t]/mu;
const BOTH_FORMS = /[을이은과]\((?:를|가|는|와)\)|\(이\)|\(으\)로/u;

/** True when a sentence ends in a noun form (…함, …음, …임, …됨, …만듦), marks aside. */
function endsInNounForm(sentence: string): boolean {
  const t = sentence.replace(/[\s.!?…’”)\]'"]+$/u, '');
  if (t === '') return true;
  const f = syllableFinal(t[t.length - 1]);
  return f === 16 || f === 10;
}

const COMMON_GIVEN_NAMES = new Set([
  '가을', '하늘', '바다', '나라', '보람', '사랑', '슬기', '이슬', '한결', '새봄', '노을', '구름', '소리', '나래', '미래',
  '다솜', '가람', '시원', '여름', '겨울', '봄날', '마루', '누리', '빛나', '아름', '은비', '단비', '하나', '우리', '모두',
]);
const NAME_PARTICLES = ['이가', '이는', '이를', '이와', '이랑', '이에게', '가', '는', '은', '를', '을', '와', '과', '랑', '에게', '하고'];
const isHangul = (ch: string | undefined) => syllableFinal(ch) !== null;

/** Looks for a classmate's name (or, for a three-character name, the given name with a particle). */
export function findName(name: string, text: string): string | null {
  const n = name.trim();
  const chars = [...n];
  if (chars.length < 2) return null;
  if (text.includes(n)) return n;
  if (chars.length !== 3) return null;
  const given = chars.slice(1).join('');
  if (COMMON_GIVEN_NAMES.has(given)) return null;
  for (let at = text.indexOf(given); at >= 0; at = text.indexOf(given, at + 1)) {
    if (at > 0 && isHangul(text[at - 1])) continue;
    const after = at + given.length;
    for (const p of NAME_PARTICLES) {
      if (text.startsWith(p, after) && !isHangul(text[after + p.length])) return given;
    }
  }
  return null;
}

function firstMatch(text: string, pattern: RegExp): string | null {
  const m = pattern.exec(text);
  return m ? m[0].trim() : null;
}

interface CheckOptions {
  limitBytes: number | null;
  otherNames?: readonly string[];
}

/** All checks of one comment, sorted errors first. */
export function checkComment(text: string, options: CheckOptions): CheckIssue[] {
  const r = text.trim();
  if (r === '') {
    return [
      {
        code: 'EMPTY',
        level: 'info',
        message: '아직 문장이 없습니다 — 행동특성 및 종합의견은 모든 학생에게 입력합니다',
        ref: '2026 초등 기재요령 101쪽',
      },
    ];
  }
  const issues: CheckIssue[] = [];
  const limit = options.limitBytes;
  if (limit !== null && limit !== undefined) {
    const b = utf8ByteCount(r);
    if (b > limit) {
      issues.push({
        code: 'LIMIT',
        level: 'error',
        message: `나이스 한도 초과 — ${groupDigits(b)} / ${groupDigits(limit)}바이트 (${groupDigits(b - limit)}바이트 줄이기)`,
      });
    }
  }

  const blank = firstMatch(r, /\{사례\}|_{3,}|○○|△△/u);
  if (blank !== null) issues.push({ code: 'PLACEHOLDER', level: 'error', message: '채우지 않은 빈칸이 남아 있습니다', hit: blank });

  for (const rule of checkRules) {
    const hit = firstMatch(r, rule.pattern);
    if (hit === null) continue;
    issues.push({ code: rule.code, level: rule.level, message: rule.message, hit, ...(rule.ref ? { ref: rule.ref } : {}) });
  }

  if (DIFFICULTY_WORDS.some((w) => r.includes(w)) && !GROWTH_WORDS.some((w) => r.includes(w))) {
    issues.push({
      code: 'NEG_NO_GROWTH',
      level: 'info',
      message: '어려운 점만 있고 지도·노력·변화 방향이 보이지 않습니다 — 성장 관점의 표현을 고려해 보세요',
      ref: '2026 초등 기재요령 101쪽 — 성장 정도·발전 가능성을 고려한 교육적 관점',
    });
  }

  const unfinished = splitSentences(r).find((s) => !endsInNounForm(s) || /,\s*$/u.test(s));
  if (unfinished !== undefined) {
    issues.push({
      code: 'ENDING',
      level: 'warn',
      message: '명사형(~함·~임·~음)으로 끝나지 않는 문장이 있습니다',
      hit: [...unfinished].slice(-12).join(''),
      ref: '2026 기재요령 — 서술형 문장은 명사형 어미로 종결',
    });
  }

  const special = firstMatch(r, SPECIAL_MARK) ?? firstMatch(r, LIST_MARKER);
  if (special !== null) {
    issues.push({
      code: 'SPECIAL',
      level: 'warn',
      message: '특수문자·문단 번호 기호는 쓰지 않습니다',
      hit: special,
      ref: '2026 기재요령 — 서술형 항목 입력 시 특수문자·문단구분 기호 지양',
    });
  }

  const both = firstMatch(r, BOTH_FORMS);
  if (both !== null) {
    issues.push({ code: 'JOSA', level: 'warn', message: '조사를 골라 주세요 — 사례 끝소리를 알 수 없어 두 꼴을 남겼습니다', hit: both });
  }

  for (const name of options.otherNames ?? []) {
    const hit = findName(name, r);
    if (hit === null) continue;
    issues.push({
      code: 'OTHER_NAME',
      level: 'warn',
      message: `다른 학생 이름(${name.trim()})이 들어 있습니다 — 다른 학생을 특정하지 않게 써 주세요`,
      hit,
    });
    break;
  }

  return sortIssues(issues);
}

export interface ClassEntry {
  key: string;
  label: string;
  name: string;
  text: string;
}

const normalizeForSimilarity = (s: string) => s.replace(/[\s.,!?·'"‘’“”()]/gu, '');

function trigramSets(text: string): Set<string>[] {
  const sets: Set<string>[] = [];
  for (const sentence of splitSentences(text)) {
    const cps = [...normalizeForSimilarity(sentence)];
    if (cps.length < 12) continue;
    const set = new Set<string>();
    for (let i = 0; i + 3 <= cps.length; i++) set.add(cps[i] + cps[i + 1] + cps[i + 2]);
    sets.push(set);
  }
  return sets;
}

/** For each entry, the entries (in list order) sharing a sentence with it at 0.6 trigram similarity or more. */
function similarEntries(entries: readonly ClassEntry[]): Map<string, ClassEntry[]> {
  const written = entries.filter((e) => e.text.trim() !== '');
  // Every qualifying sentence of every entry, with an index from trigram to sentences,
  // so that only sentences sharing trigrams are ever compared.
  const owner: number[] = [];
  const sizes: number[] = [];
  const index = new Map<string, number[]>();
  const sentenceSets: Set<string>[] = [];
  written.forEach((entry, e) => {
    for (const set of trigramSets(entry.text)) {
      const id = sentenceSets.length;
      sentenceSets.push(set);
      owner.push(e);
      sizes.push(set.size);
      for (const t of set) {
        const list = index.get(t);
        if (list) list.push(id);
        else index.set(t, [id]);
      }
    }
  });
  const close = new Set<number>(); // pair key: i * n + j with i < j
  const n = written.length;
  sentenceSets.forEach((set, a) => {
    const common = new Map<number, number>();
    for (const t of set) {
      for (const b of index.get(t)!) {
        if (owner[b] > owner[a]) common.set(b, (common.get(b) ?? 0) + 1);
      }
    }
    for (const [b, c] of common) {
      if (c / (sizes[a] + sizes[b] - c) >= 0.6) close.add(owner[a] * n + owner[b]);
    }
  });
  const similar = new Map<string, ClassEntry[]>(written.map((e) => [e.key, []]));
  for (let i = 0; i < n; i++) {
    for (let j = i + 1; j < n; j++) {
      if (!close.has(i * n + j)) continue;
      similar.get(written[i].key)!.push(written[j]);
      similar.get(written[j].key)!.push(written[i]);
    }
  }
  // Keep each list in class order.
  const order = new Map(entries.map((e, i) => [e.key, i]));
  for (const list of similar.values()) list.sort((a, b) => order.get(a.key)! - order.get(b.key)!);
  return similar;
}

/** Checks every comment of a class, with other students' names and near-duplicate sentences. */
export function checkClassComments(entries: readonly ClassEntry[], limitBytes: number | null): Map<string, CheckIssue[]> {
  const names = entries.map((e) => e.name.trim()).filter((n) => n !== '');
  const similar = similarEntries(entries);
  const result = new Map<string, CheckIssue[]>();
  for (const entry of entries) {
    const own = entry.name.trim();
    const issues = checkComment(entry.text, { limitBytes, otherNames: names.filter((n) => n !== own) });
    const others = similar.get(entry.key) ?? [];
    if (others.length > 0) {
      const labels = others.slice(0, 5).map((e) => e.label).join(', ') + (others.length > 5 ? ' …' : '');
      issues.push({
        code: 'REPEAT',
        level: 'warn',
        message: `같거나 비슷한 문장이 다른 학생 ${others.length}명에게도 있습니다 (${labels}) — 구체적 사례를 넣어 학생마다 다르게`,
      });
    }
    result.set(entry.key, sortIssues(issues));
  }
  return result;
}

/** The flow notes (and, on request, the automatic fixes) of a text as check issues. */
export function flowIssues(text: string, options: { examples?: readonly string[]; withFixes?: boolean } = {}): CheckIssue[] {
  if (text.trim() === '') return [];
  const { fixes, notes } = flowFixes(text, options.examples ?? []);
  const issues: CheckIssue[] = [];
  if (options.withFixes) {
    for (const fix of [...fixes].reverse()) {
      issues.push({
        code: 'FLOW',
        level: 'warn',
        message: `${fix.message} — '${fix.from === '' ? '∅' : fix.from}' → '${fix.to === '' ? '∅' : fix.to}'`,
        ...(fix.from !== '' ? { hit: fix.from } : {}),
      });
    }
  }
  for (const note of notes) issues.push({ code: 'FLOW', level: 'info', message: note.message, hit: note.hit });
  return issues;
}
