# bash completion for kovrel-format

_kovrel_format() {
  local cur prev words cword split
  if declare -F _init_completion >/dev/null; then
    _init_completion -s || return
  else
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}
    split=false
    if [[ $cur == --*=* ]]; then
      prev=${cur%%=*}
      cur=${cur#*=}
      split=true
    fi
  fi

  case $prev in
    --color)
      # Its value comes only after "=": what follows a space is a path.
      if [[ ${split:-false} == true ]]; then
        mapfile -t COMPREPLY < <(compgen -W 'auto always never' -- "$cur")
        return
      fi ;;
    --output-format)
      mapfile -t COMPREPLY < <(compgen -W 'text json github' -- "$cur")
      return ;;
    --eol)
      mapfile -t COMPREPLY < <(compgen -W 'keep crlf lf' -- "$cur")
      return ;;
    --indent)
      mapfile -t COMPREPLY < <(compgen -W 'tab 2 3 4 8' -- "$cur")
      return ;;
    --encoding)
      mapfile -t COMPREPLY < <(compgen -W 'utf-8 windows-1252 gbk big5 shift_jis euc-kr cp949
        koi8-r utf-16 utf-16le utf-16be utf-32' -- "$cur")
      return ;;
    --language)
      mapfile -t COMPREPLY < <(compgen -W 'jass zinc' -- "$cur")
      return ;;
    --style)
      mapfile -t COMPREPLY < <(compgen -W 'classic kovrel' -- "$cur")
      return ;;
    --lines)
      return ;;
    --exclude)
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return ;;
    --stdin-filepath)
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return ;;
  esac
  [[ ${split:-false} == true ]] && return

  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W '-i --in-place --check --diff --color= --no-format-spaces
      --brackets --no-comma --indent= --eol= --no-signature --signature --style= --language= --lines= --encoding= --exclude=
      --stdin-filepath= --no-config --fast --lsp --stdio -q --quiet -v --verbose --help --version --output-format=
      --changed --changed= --staged' -- "$cur")
    [[ ${COMPREPLY[0]-} == *= ]] && compopt -o nospace
    return
  fi
  # Folders, and the files a folder run would take.
  compopt -o filenames 2>/dev/null
  COMPREPLY=()
  local path
  while IFS= read -r path; do
    case $path in
      *.j | *.ai | *.zn | *.vj | *.jass) COMPREPLY+=("$path") ;;
      *) [[ -d $path ]] && COMPREPLY+=("$path") ;;
    esac
  done < <(compgen -f -- "$cur")
}
complete -F _kovrel_format kovrel-format
