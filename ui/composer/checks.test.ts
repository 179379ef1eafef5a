import { describe, expect, it } from 'vitest';
import {
  charCount,
  checkClassComments,
  checkComment,
  countByLevel,
  findName,
  flowIssues,
  limitBytesOf,
  parseCustomBytes,
  utf8ByteCount,
  type ClassEntry,
} from './checks';

const codes = (text: string, limitBytes: number | null = null, otherNames: string[] = []) =>
  checkComment(text, { limitBytes, otherNames }).map((i) => [i.code, i.level, i.hit]);

describe('byte and character counts', () => {
  it.each([
    ['가나다', 9, 3],
    ['A B', 3, 3],
    ['가\r\n나', 7, 3],
    ['가\n나', 7, 3],
    ['가\r나', 7, 3],
    ['😀', 4, 1],
    ['é', 2, 1],
    ['', 0, 0],
  ] as const)('%j → %d bytes, %d characters', (text, bytes, chars) => {
    expect(utf8ByteCount(text)).toBe(bytes);
    expect(charCount(text)).toBe(chars);
  });
});

describe('school-level limits', () => {
  it('gives the presets and the custom number', () => {
    expect(limitBytesOf('ELEMENTARY', 1500)).toBeNull();
    expect(limitBytesOf('SECONDARY', 1500)).toBe(900);
    expect(limitBytesOf('CUSTOM', 1500)).toBe(1500);
    expect(limitBytesOf('CUSTOM', 0)).toBeNull();
  });

  it.each([
    ['1200', 1200],
    ['1234.9', 1234],
    ['-30', 0],
    ['abc', 0],
    ['', 0],
    [90, 90],
  ] as const)('stores custom input %j as %d', (input, stored) => {
    expect(parseCustomBytes(input)).toBe(stored);
  });

  it('reports 301 Hangul syllables against the secondary limit as 903 bytes, 3 over', () => {
    const issues = checkComment('가'.repeat(300) + '함', { limitBytes: 900 });
    expect(issues[0]).toEqual({ code: 'LIMIT', level: 'error', message: '나이스 한도 초과 — 903 / 900바이트 (3바이트 줄이기)' });
    expect(checkComment('가'.repeat(299) + '함', { limitBytes: 900 })).toEqual([]);
  });

  it('groups large numbers by thousands and has no limit issue without a limit', () => {
    const text = '가'.repeat(500) + '함';
    expect(checkComment(text, { limitBytes: 1000 })[0].message).toBe('나이스 한도 초과 — 1,503 / 1,000바이트 (503바이트 줄이기)');
    expect(checkComment(text, { limitBytes: null })).toEqual([]);
    expect(checkComment(text, { limitBytes: limitBytesOf('CUSTOM', 0) })).toEqual([]);
  });
});

describe('checkComment', () => {
  it('gives only EMPTY for a blank comment, also with a limit', () => {
    expect(checkComment('  \n ', { limitBytes: 1 })).toEqual([
      {
        code: 'EMPTY',
        level: 'info',
        message: '아직 문장이 없습니다 — 행동특성 및 종합의견은 모든 학생에게 입력합니다',
        ref: '2026 초등 기재요령 101쪽',
      },
    ]);
  });

  it('finds award words but not their look-alikes, errors before warnings', () => {
    expect(codes('수상한 행동을 보임.')).toEqual([]);
    expect(codes('수상 안전 교육에 참여함.')).toEqual([]);
    expect(codes('교내 대회에서 금상을 받음.')).toEqual([
      ['BANNED', 'error', '금상'],
      ['BANNED', 'warn', '대회에'],
    ]);
    expect(codes('학예회에서 최우수상을 수상함.')).toEqual([['BANNED', 'error', '최우수상']]);
  });

  it.each([
    ['TOEIC 점수가 높음.', 'TOEIC'],
    ['toefl 공부를 함.', 'toefl'],
    ['한자 급수 시험을 준비함.', '한자 급수'],
    ['아버지가 의사로 일하심.', '아버지가 의사'],
    ['어머니는 회사의 대표임.', '어머니는 회사의 대표'],
    ['자격증을 땀.', '자격증'],
    ['논문을 씀.', '논문'],
    ['책을 펴냄.', '책을 펴냄'],
    ['특허를 냄.', '특허'],
    ['장학생으로 뽑힘.', '장학생'],
    ['영어 학원에 다님.', '학원'],
    ['서울대학교를 꿈꿈.', '서울대학교'],
    ['구몬 수학을 함.', '구몬'],
  ])('%s is banned (hit %s)', (text, hit) => {
    const issues = checkComment(text, { limitBytes: null });
    expect(issues[0]).toMatchObject({ code: 'BANNED', level: 'error', hit });
    expect(issues[0].ref).toMatch(/^2026 초등 기재요령 17~18쪽 — 행동특성 및 종합의견을 포함해 어떤 항목에도 기재 불가 \(.+\)$/u);
  });

  it('does not mistake longer Latin words or other words for the banned ones', () => {
    expect(codes('JPTX 프로그램을 다룸.')).toEqual([]);
    expect(codes('형식에 맞게 글을 씀.')).toEqual([]);
  });

  it.each([
    ['해외 봉사에 다녀옴.', 'BANNED', 'warn'],
    ['학교 폭력 예방 교육을 받음.', 'VIOLENCE', 'info'],
    ['접촉 및 협박 금지 조치를 받음.', 'VIOLENCE', 'info'],
    ['ADHD 진단을 받음.', 'SENSITIVE', 'warn'],
    ['수업 중 산만함.', 'STIGMA', 'warn'],
    ['문제 행동이 있음.', 'STIGMA', 'warn'],
  ] as const)('%s gives %s', (text, code, level) => {
    expect(checkComment(text, { limitBytes: null }).some((i) => i.code === code && i.level === level)).toBe(true);
  });

  it('finds unfilled blanks, wrong endings, special marks and particles left in both forms', () => {
    expect(codes('{사례}에서 열심히 함.')).toEqual([['PLACEHOLDER', 'error', '{사례}']]);
    expect(codes('○○에게 친절함.')).toEqual([
      ['PLACEHOLDER', 'error', '○○'],
      ['SPECIAL', 'warn', '○'],
    ]);
    expect(codes('열심히 공부한다. 친절함.')).toEqual([['ENDING', 'warn', '열심히 공부한다.']]);
    expect(codes('열심히 공부하며,')).toEqual([['ENDING', 'warn', '열심히 공부하며,']]);
    // A list number reads as a sentence of its own that does not end in a noun form.
    expect(codes('1. 성실함.\n2. 친절함.')).toEqual([
      ['ENDING', 'warn', '1.'],
      ['SPECIAL', 'warn', '1.'],
    ]);
    expect(codes('※ 성실함.')).toEqual([['SPECIAL', 'warn', '※']]);
    expect(codes('Scratch을(를) 배움.')).toEqual([['JOSA', 'warn', '을(를)']]);
    expect(codes('“성실함.”')).toEqual([]);
  });

  it('notes difficulties without a growth direction', () => {
    expect(codes('친구와 다툼이 잦음.')).toEqual([['NEG_NO_GROWTH', 'info', undefined]]);
    expect(codes('친구와 다툼이 잦아 말로 푸는 연습을 하고 있음.')).toEqual([]);
  });

  it('orders errors, then warnings, then info, each in check order', () => {
    const issues = checkComment('{사례} 학교 폭력 ADHD 금상 공부한다', { limitBytes: 10 });
    expect(issues.map((i) => [i.code, i.level])).toEqual([
      ['LIMIT', 'error'],
      ['PLACEHOLDER', 'error'],
      ['BANNED', 'error'],
      ['SENSITIVE', 'warn'],
      ['ENDING', 'warn'],
      ['VIOLENCE', 'info'],
    ]);
    expect(countByLevel(issues)).toEqual({ error: 3, warn: 2, info: 1 });
  });
});

describe('other students’ names', () => {
  it.each([
    ['김민준', '김민준과 함께 발표함.', '김민준'],
    ['김민준', '민준이가 도와줌.', '민준'],
    ['김민준', '민준는 밝음.', '민준'],
    ['김민준', '(민준와) 놂.', '민준'],
    ['김민준', '민준이 밝음.', null],
    ['김민준', '민준영과 놂.', null],
    ['김민준', '이민준이가 도와줌.', null],
    ['이하늘', '하늘이 맑음. 하늘을 봄.', null],
    ['이하늘', '이하늘과 함께함.', '이하늘'],
    ['민', '민 선생님.', null],
    ['Kim Ann', 'Kim Ann과 놂.', 'Kim Ann'],
  ] as const)('%s in %s → %j', (name, text, hit) => {
    expect(findName(name, text)).toBe(hit);
  });

  it('reports the first name found, once', () => {
    const issues = checkComment('민준이가 서연이와 놂.', { limitBytes: null, otherNames: ['박서연', '김민준'] });
    expect(issues).toEqual([
      { code: 'OTHER_NAME', level: 'warn', message: '다른 학생 이름(박서연)이 들어 있습니다 — 다른 학생을 특정하지 않게 써 주세요', hit: '서연' },
    ]);
  });
});

describe('checkClassComments', () => {
  const entry = (key: string, name: string, text: string): ClassEntry => ({ key, label: `${key}번 ${name}`.trim(), name, text });
  const shared = '친구들과 사이좋게 지내며 늘 웃는 얼굴로 생활함.';

  it('reports students who share a sentence, naming each other', () => {
    const result = checkClassComments(
      [entry('1', '김민준', shared), entry('2', '박서연', shared), entry('3', '', '수학 문제를 끝까지 풀어냄.'), entry('4', '', '')],
      null,
    );
    expect(result.get('1')).toEqual([
      { code: 'REPEAT', level: 'warn', message: '같거나 비슷한 문장이 다른 학생 1명에게도 있습니다 (2번 박서연) — 구체적 사례를 넣어 학생마다 다르게' },
    ]);
    expect(result.get('2')![0].message).toContain('(1번 김민준)');
    expect(result.get('3')).toEqual([]);
    expect(result.get('4')!.map((i) => i.code)).toEqual(['EMPTY']);
  });

  it('ignores sentences shorter than 12 characters and lists at most five labels', () => {
    const short = '성실하게 생활함.';
    expect(checkClassComments([entry('1', '', short), entry('2', '', short)], null).get('1')).toEqual([]);
    const seven = Array.from({ length: 7 }, (_, i) => entry(String(i + 1), '', shared));
    const message = checkClassComments(seven, null).get('1')![0].message;
    expect(message).toBe(
      '같거나 비슷한 문장이 다른 학생 6명에게도 있습니다 (2번, 3번, 4번, 5번, 6번 …) — 구체적 사례를 넣어 학생마다 다르게',
    );
  });

  it('searches other students’ names but not the student’s own or a namesake’s', () => {
    const result = checkClassComments(
      [entry('1', '김민준', '김민준은 성실함.'), entry('2', '김민준', '책을 읽음.'), entry('3', '박서연', '김민준과 놂.')],
      null,
    );
    expect(result.get('1')).toEqual([]);
    expect(result.get('3')!.map((i) => [i.code, i.hit])).toEqual([['OTHER_NAME', '김민준']]);
  });
});

describe('flowIssues', () => {
  it('turns notes into info and, on request, fixes into warnings before them, last position first', () => {
    const text = '수학을를 잘함.밝게 웃음. 다만, 늦음. 다만, 잊음.';
    expect(flowIssues(text)).toEqual([{ code: 'FLOW', level: 'info', message: "'다만,' 이 두 번 이상 나옵니다 — 하나만 남기세요", hit: '다만,' }]);
    const withFixes = flowIssues(text, { withFixes: true });
    expect(withFixes.map((i) => [i.level, i.message, i.hit])).toEqual([
      ['warn', "문장부호 뒤 띄어쓰기 — '∅' → ' '", undefined],
      ['warn', "조사가 두 번 붙었습니다 — '을를' → '을'", '을를'],
      ['info', "'다만,' 이 두 번 이상 나옵니다 — 하나만 남기세요", '다만,'],
    ]);
    expect(flowIssues('   ')).toEqual([]);
  });
});
